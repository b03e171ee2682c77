// The serial link to the PC at 9600 8N1. Received bytes wait in a small ring filled by the
// receive interrupt; answers leave through a second ring drained by the data-register-empty
// interrupt. Both waits sleep until an interrupt, so the processor idles between commands.
#pragma once
#include <stdint.h>

namespace uart {

void init();
// The next byte from the PC; sleeps until there is one.
uint8_t get();
// Queues one byte for the PC; sleeps while the queue is full.
void put(uint8_t byte);

}  // namespace uart
