#pragma once
// Turns what the curses key reader returns (a KEY_* code or a wide character) into the
// program's key text: one character for an ordinary key, "\0" + the PC scan code for an
// extended key. Pure: no terminal, no state.
#include <cstdint>
#include <string>

namespace cobaltine {

struct DecodedKey {
    enum class Kind {
        key,      // text holds the key
        ignored,  // not a key at all (a resize report, say): nothing to do
        refused,  // a key the PC keyboard cannot give: the caller rings the bell
    };
    Kind kind = Kind::ignored;
    std::string text;
    bool operator==(const DecodedKey&) const = default;
};

// is_key_code: get_wch said KEY_CODE_YES, so value is a KEY_* code; else a character.
DecodedKey decode_key(bool is_key_code, std::uint32_t value);

}  // namespace cobaltine
