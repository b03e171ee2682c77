#include "cli/hex_text.hpp"

#include "services/text.hpp"

namespace cobaltine::cli {

std::string byte_text(int value) {
    if (value < 0) return "none";
    return (value < 16 ? "0" : "") + hex_text(value) + "h";
}

std::string address_text(int value) { return hex4(value) + "h"; }

}  // namespace cobaltine::cli
