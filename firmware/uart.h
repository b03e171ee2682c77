// The serial link to the PC, 8N1: at 9600 baud in plain mode, at 250000, 500000 or 1000000
// (double speed) on the fast link. Received bytes wait in a ring filled by the receive
// interrupt, large enough for every frame the PC may have in flight while the box carries
// out the one before; answers leave through a second ring drained by the data-register-empty
// interrupt. The waits sleep until an interrupt, so the processor idles between commands.
#pragma once
#include <stdint.h>

namespace uart {

void init();
// The next byte from the PC; sleeps until there is one.
uint8_t get();
// The next byte from the PC, unless ms milliseconds of the tick (which must run) pass
// since the count since first: then false.
bool get_within(uint8_t& byte, uint16_t since, uint16_t ms);
// The next byte from the PC if one is waiting in the ring, without sleeping or the tick: a
// frame that came while the box was busy is taken at the processor's pace.
bool take(uint8_t& byte);
// Queues one byte for the PC; sleeps while the queue is full.
void put(uint8_t byte);
// Sleeps until every queued byte has left the transmitter, its stop bit included.
void flush();
// Lets every queued byte leave, then sets the line rate: 9600, or one of the fast link's
// (250000, 500000, 1000000), which double speed gives exactly.
void set_rate(uint32_t baud);

}  // namespace uart
