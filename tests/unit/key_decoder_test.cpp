#include "services/key_decoder.hpp"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>

namespace cobaltine {
namespace {

struct Case {
    const char* name;
    bool is_key_code;
    std::uint32_t value;
    DecodedKey expected;
};

DecodedKey key(std::string text) { return {DecodedKey::Kind::key, std::move(text)}; }
DecodedKey scan(int code) { return key(std::string{'\0', static_cast<char>(code)}); }
const DecodedKey refused{DecodedKey::Kind::refused, {}};
const DecodedKey ignored{DecodedKey::Kind::ignored, {}};

std::uint32_t code(int curses_key) { return static_cast<std::uint32_t>(curses_key); }

const Case cases[] = {
    {"F1", true, code(KEY_F(1)), scan(59)},
    {"F10", true, code(KEY_F(10)), scan(68)},
    {"F11", true, code(KEY_F(11)), scan(133)},
    {"F12", true, code(KEY_F(12)), scan(134)},
    {"Shift+F1", true, code(KEY_F(13)), scan(84)},
    {"Ctrl+F10", true, code(KEY_F(34)), scan(103)},
    {"Alt+F12", true, code(KEY_F(60)), scan(140)},
    {"Home", true, code(KEY_HOME), scan(71)},
    {"Up", true, code(KEY_UP), scan(72)},
    {"PgUp", true, code(KEY_PPAGE), scan(73)},
    {"Left", true, code(KEY_LEFT), scan(75)},
    {"Right", true, code(KEY_RIGHT), scan(77)},
    {"End", true, code(KEY_END), scan(79)},
    {"Down", true, code(KEY_DOWN), scan(80)},
    {"PgDn", true, code(KEY_NPAGE), scan(81)},
    {"Ins", true, code(KEY_IC), scan(82)},
    {"Del", true, code(KEY_DC), scan(83)},
    {"keypad Home", true, code(KEY_A1), scan(71)},
    {"keypad PgDn", true, code(KEY_C3), scan(81)},
    {"Shift+Tab", true, code(KEY_BTAB), scan(15)},
    {"keypad Enter", true, code(KEY_ENTER), key("\r")},
    {"Backspace key code", true, code(KEY_BACKSPACE), key("\b")},
    {"resize", true, code(KEY_RESIZE), ignored},
    {"mouse", true, code(KEY_MOUSE), refused},
    {"Enter", false, 13, key("\r")},
    {"Ctrl+J", false, 10, key("\n")},
    {"DEL as Backspace", false, 127, key("\b")},
    {"Ctrl+H as Backspace", false, 8, key("\b")},
    {"Escape", false, 27, key("\x1b")},
    {"Tab", false, 9, key("\t")},
    {"Ctrl+C", false, 3, key("\x03")},
    {"Ctrl+Space", false, 0, scan(3)},
    {"letter", false, 'a', key("a")},
    {"capital", false, 'Q', key("Q")},
    {"space", false, ' ', key(" ")},
    {"comma", false, ',', key(",")},
    {"e acute", false, 0x00E9, key("\x82")},
    {"pound sign", false, 0x00A3, key("\x9C")},
    {"sharp s", false, 0x00DF, key("\xE1")},
    {"no-break space", false, 0x00A0, key("\xFF")},
    {"euro sign", false, 0x20AC, refused},
    {"smiley would read as Ctrl+A", false, 0x263A, refused},
    {"house would read as a control key", false, 0x2302, refused},
};

TEST(KeyDecoder, MapsTerminalKeysToPcKeys) {
    for (const Case& c : cases) EXPECT_EQ(decode_key(c.is_key_code, c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace cobaltine
