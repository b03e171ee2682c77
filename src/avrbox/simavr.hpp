#pragma once
// libsimavr's headers, in one place. The core headers used here declare themselves
// extern "C"; the wrapper keeps that true for any that does not.
extern "C" {
#include <avr_twi.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_io.h>
#include <sim_irq.h>
}
