#pragma once
// Firmware texts of a box that misbehaves, shared by the rig and the end-to-end tests: each
// goes to the box as version_hex=..., so that any byte can be in it.
#include <string>
#include <string_view>

namespace cobaltine::testing {

struct HostileText {
    const char* name;
    std::string bytes;
};

// Escape sequences a terminal would obey if they reached it raw: the window title, leaving
// the alternate screen, colours and blinking, clearing, reverse video, mouse reports, a
// device control string, and the same through the 8-bit C1 codes (CSI 9Bh, OSC 9Dh).
inline const HostileText hostile_escapes{
    "escape sequences",
    "\x1B]0;owned\x07\x1B]1;icon\x1B\\\x1B[?1049l\x1B[31;5;7m\x1B[2J\x1B[?5h\x1B[?1000h\x1BPq#\x1B\\\x9B"
    "31m\x9D"
    "2;c1\x9C"};
// The codes that the print rules give a meaning (beep, backspace, tab, line ends, home,
// clear, cursor moves) and those they show as glyphs (NUL, 15h, 1Ah, 7Fh).
inline const HostileText hostile_controls{
    "control codes", std::string("\x00\x07\x08\x09\x0A\x0B\x0C\x0D\x15\x1A\x1C\x1D\x1E\x1F\x7F", 15) + "end"};
// Every byte from 80h to FFh.
inline const HostileText hostile_high_bytes{"bytes 80h to FFh", [] {
                                                std::string bytes;
                                                for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
                                                return bytes;
                                            }()};

// The bytes as the version_hex option writes them: two upper-case hex digits each.
inline std::string hex_text(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

}  // namespace cobaltine::testing
