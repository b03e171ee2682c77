#include "services/frame.hpp"

namespace cobaltine::frame {

std::string top(std::size_t inner) { return top_left + std::string(inner, horizontal) + top_right; }

std::string bottom(std::size_t inner) { return bottom_left + std::string(inner, horizontal) + bottom_right; }

std::string side(std::string_view text, std::size_t inner) {
    std::string row(text.substr(0, inner));
    row.resize(inner, ' ');
    return vertical + row + vertical;
}

}  // namespace cobaltine::frame
