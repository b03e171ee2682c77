#include "services/key_decoder.hpp"

#include <curses.h>

#include <array>
#include <utility>

#include "services/cp437.hpp"

namespace cobaltine {

namespace {

DecodedKey key(std::string text) { return {DecodedKey::Kind::key, std::move(text)}; }
DecodedKey extended(int scan_code) { return key(std::string{'\0', static_cast<char>(scan_code)}); }
DecodedKey refused() { return {DecodedKey::Kind::refused, {}}; }

// Scan codes of F1..F12 alone, with Shift, with Ctrl and with Alt.
constexpr std::array<int, 12> plain_f{59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
constexpr std::array<int, 12> shift_f{84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
constexpr std::array<int, 12> ctrl_f{94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
constexpr std::array<int, 12> alt_f{104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};

// Terminfo numbers the modified function keys in rows of twelve: 13-24 Shift, 25-36 Ctrl,
// 37-48 Ctrl+Shift (no PC key of its own; taken as Ctrl), 49-60 Alt.
int function_key_scan_code(int n) {
    const int index = (n - 1) % 12;
    switch ((n - 1) / 12) {
    case 0: return plain_f[index];
    case 1: return shift_f[index];
    case 2:
    case 3: return ctrl_f[index];
    case 4: return alt_f[index];
    default: return 0;
    }
}

DecodedKey decode_key_code(std::uint32_t code) {
    if (code >= static_cast<std::uint32_t>(KEY_F(1)) && code <= static_cast<std::uint32_t>(KEY_F(60))) {
        const int scan = function_key_scan_code(static_cast<int>(code) - KEY_F0);
        return scan != 0 ? extended(scan) : refused();
    }
    switch (static_cast<int>(code)) {
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND: return extended(71);
    case KEY_UP: return extended(72);
    case KEY_PPAGE:
    case KEY_A3: return extended(73);
    case KEY_LEFT: return extended(75);
    case KEY_B2: return extended(76);
    case KEY_RIGHT: return extended(77);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT: return extended(79);
    case KEY_DOWN: return extended(80);
    case KEY_NPAGE:
    case KEY_C3: return extended(81);
    case KEY_IC: return extended(82);
    case KEY_DC: return extended(83);
    case KEY_BTAB: return extended(15);  // Shift+Tab
    case KEY_ENTER: return key("\r");
    case KEY_BACKSPACE: return key("\b");
    case KEY_RESIZE: return {DecodedKey::Kind::ignored, {}};
    default: return refused();
    }
}

DecodedKey decode_character(std::uint32_t c) {
    if (c == 0) return extended(3);                                  // Ctrl+@ (Ctrl+Space): NUL, scan code 3
    if (c == 0x7F || c == '\b') return key("\b");                    // either Backspace convention
    if (c < 0x80) return key(std::string(1, static_cast<char>(c)));  // ASCII, controls as their code
    const auto code = cp437::from_unicode(static_cast<char32_t>(c));
    // A typed glyph of a control code (a smiley, say) would read as that control key.
    if (!code || *code < 0x20 || *code == 0x7F) return refused();
    return key(std::string(1, static_cast<char>(*code)));
}

}  // namespace

DecodedKey decode_key(bool is_key_code, std::uint32_t value) {
    return is_key_code ? decode_key_code(value) : decode_character(value);
}

}  // namespace cobaltine
