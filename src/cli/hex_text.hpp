#pragma once
// Bytes and addresses as the command line writes them, with the menu's trailing "h".
#include <string>

namespace cobaltine::cli {

std::string byte_text(int value);     // "5Ah"; "none" for -1
std::string address_text(int value);  // "0010h"

}  // namespace cobaltine::cli
