// The hardware I2C master at 100 kHz (400 kHz on the fast link), polled. Every wait for the hardware is bounded, so a
// bus without a chip or without pull-ups gives a failed step, never a hang.
#pragma once
#include <stdint.h>

namespace twi {

void init();
// 400 kHz when fast, else 100 kHz.
void set_fast(bool fast);
// START (or a repeated START) and the device-select byte; true when a chip acknowledged.
bool start(uint8_t select);
// One byte to the chip; true when acknowledged.
bool write(uint8_t byte);
// Bytes to the chip one after the other, acknowledged or not, as write() each would send them.
void write_all(const uint8_t* bytes, uint16_t count);
// One byte from the chip, answered with not-acknowledge (the last of a read); FFh, the
// idle bus, when the step fails.
uint8_t read_last();
// A sequential read, so that the PC's side works while the bus moves: begin_read starts
// receiving the first byte, acknowledged when more bytes follow; end_read waits for the byte
// begun (acknowledge as it was begun), takes it and at once begins the next when next is
// set; false when the step fails, and then nothing more is begun.
void begin_read(bool acknowledge);
bool end_read(bool acknowledge, uint8_t& byte, bool next, bool next_acknowledge);
void stop();

}  // namespace twi
