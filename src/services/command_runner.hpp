#pragma once
// Run command: the command interpreter named by COMSPEC carries out one text. It is started
// directly, with no shell between, and gets exactly two arguments: "/C" and the text. While
// it runs it has the terminal; afterwards printing goes on at the screen model's cursor.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cobaltine {

class Console;

inline constexpr std::size_t longest_command_text = 124;

// The interpreter named by COMSPEC; nullopt when it is not set or empty.
std::optional<std::string> command_interpreter();

// Waits for the interpreter to end. "Illegal function call" for a text over 124 characters
// or an interpreter that cannot be started, "Out of memory" when memory is short for it.
void run_command(Console& console, std::string_view interpreter, std::string_view text);

}  // namespace cobaltine
