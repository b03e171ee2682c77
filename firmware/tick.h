// A millisecond count from timer 0, running only while the fast link is on: in plain mode
// the processor has no timer to wake it and sleeps until the PC sends.
#pragma once
#include <stdint.h>

namespace tick {

void start();
void stop();
// Milliseconds since start, wrapping.
uint16_t now();
// Whether at least ms milliseconds have passed since the count since.
bool passed(uint16_t since, uint16_t ms);

}  // namespace tick
