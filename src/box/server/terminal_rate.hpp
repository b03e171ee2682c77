#pragma once
// The line rate a terminal is set to, as a number of baud: the program sets it on the
// pseudo-terminal's slave side, and the box server reads it there to hear what rate the
// program sends and listens at.
#include <cstdint>

namespace cobaltine::box {

// 0 when the descriptor has no terminal settings to read.
std::uint32_t terminal_line_rate(int fd);

}  // namespace cobaltine::box
