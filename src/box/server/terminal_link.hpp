#pragma once
// How a box server shows where it is: the pseudo-terminal's path as the first line on
// stdout, and with --link PATH a symbolic link to it under a fixed name.
#include <string>
#include <string_view>

namespace cobaltine::box {

// Makes link (unless empty) a symbolic link to slave_path, replacing an old symbolic link of
// ours but never anything else, then prints slave_path. False, after program's message on
// stderr, when the link cannot be made; nothing is printed on stdout then.
bool announce_terminal(const std::string& slave_path, const std::string& link, std::string_view program);

}  // namespace cobaltine::box
