#pragma once
// --link PATH of the box servers: a symbolic link to the pseudo-terminal under a fixed name.
#include <optional>
#include <string>

namespace cobaltine::box {

// Makes link a symbolic link to target, replacing an old symbolic link of ours but never
// anything else. What went wrong when it cannot, for the server's message.
std::optional<std::string> make_link(const std::string& target, const std::string& link);

}  // namespace cobaltine::box
