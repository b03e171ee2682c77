// The hardware I2C master at 100 kHz, polled. Every wait for the hardware is bounded, so a
// bus without a chip or without pull-ups gives a failed step, never a hang.
#pragma once
#include <stdint.h>

namespace twi {

void init();
// START (or a repeated START) and the device-select byte; true when a chip acknowledged.
bool start(uint8_t select);
// One byte to the chip; true when acknowledged.
bool write(uint8_t byte);
// One byte from the chip, answered with not-acknowledge (the last of a read); FFh, the
// idle bus, when the step fails.
uint8_t read_last();
void stop();

}  // namespace twi
