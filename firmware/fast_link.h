// The fast link (docs/fast-link.md): after "X" the box serves frames at the fast rate and
// 400 kHz until the PC leaves with "q" or sends no valid frame for the idle limit, then is
// plain again at 9600 baud and 100 kHz.
//
//   r high low count crc         -> r high low count data crc     sequential read
//   w high low count data crc    -> w high low count readback crc page write, read back
//   s crc                        -> s rate mode chip crc          status
//   q crc                        -> q crc                         leave
//   a wrong CRC or count         -> ?
// In wide mode the address of r and w has a third byte (bits 23:16) ahead of high and low,
// and a write's count byte 0 stands for 256.
#pragma once
#include <stdint.h>

namespace fast_link {

// The "X" answer has been queued; serves the link at the rate of rate_code (a valid one)
// with addresses of the mode (a mode byte "T" takes), and returns once the box is plain again.
void serve(uint8_t rate_code, uint8_t addressing_mode);

}  // namespace fast_link
