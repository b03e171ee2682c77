// The README's picture of the main menu is the menu the program draws.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/menu_picture.hpp"

namespace cobaltine::testing {
namespace {

constexpr std::string_view marker = "<!-- menu-picture";
constexpr std::string_view fence_open = "```text\n";
constexpr std::string_view fence_close = "```\n";

// The fenced block that follows the marker line; empty when there is none.
std::string readme_picture() {
    std::ifstream in(COBALTINE_README);
    const std::string readme{std::istreambuf_iterator<char>(in), {}};
    std::size_t at = readme.find(marker);
    if (at == std::string::npos) return {};
    at = readme.find(fence_open, at);
    if (at == std::string::npos) return {};
    at += fence_open.size();
    const std::size_t end = readme.find(std::string("\n") + std::string(fence_close), at - 1);
    if (end == std::string::npos) return {};
    return readme.substr(at, end + 1 - at);
}

TEST(ReadmeMenu, PictureIsTheMenuTheProgramDraws) {
    const std::string picture = main_menu_picture();
    ASSERT_NE(picture.find("Firmware v2.4 (built-in box)"), std::string::npos) << picture;
    EXPECT_EQ(readme_picture(), picture) << "README.md's menu picture (after " << marker
                                         << ") differs from the screen; "
                                         << "paste the output of build/bin/menu-picture into it";
}

}  // namespace
}  // namespace cobaltine::testing
