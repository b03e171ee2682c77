// The programmer box: an ATmega328P at 16 MHz with a 24Cxx on its I2C pins, serving the
// PC's commands at 9600 baud. It speaks only when asked.
#include <avr/interrupt.h>

#include "commands.h"
#include "twi.h"
#include "uart.h"

int main() {
    uart::init();
    twi::init();
    sei();
    for (;;) commands::serve_one();
}
