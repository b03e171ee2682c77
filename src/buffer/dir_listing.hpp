#pragma once
// Menu option 1: a directory listing, so that the user can find a file name. When COMSPEC
// names a command interpreter, it gets the text "DIR " + path + "/W /P /ON"; otherwise the
// program lists the folder itself in the same manner (wide, a pause after each screenful,
// sorted by name).
#include <string>
#include <string_view>

namespace cobaltine {

struct Session;

// "DIR " + the path upper-cased (a..z only) + "/W /P /ON", with nothing between path and "/W".
std::string dir_command_text(std::string_view path);

void DirListing(Session& session);

}  // namespace cobaltine
