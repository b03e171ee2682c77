// The box's command interpreter: takes one command from the PC, with its parameter bytes,
// carries it out and answers where the command has an answer. A byte that starts no
// command is dropped without an answer.
//
//   F          the firmware text          N        "N"
//   T mode     00h one-byte, 01h two-byte addresses, other values keep the mode
//   C select   the device select of one-byte mode (block bits in it)
//   R low [high]         the byte at that address
//   W low [high] data    the byte read back after the write
//   X rate mode          "X" rate, then the fast link (fast_link.h) until the box is plain
//                        again in that mode; '?' for a rate code or mode it has not
#pragma once

namespace commands {

// Waits for the next command and carries it out.
void serve_one();

}  // namespace commands
