// The menu page's picture of the main menu (docs/menu.md) is the menu the program draws.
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
std::string page_picture() {
    std::ifstream in(COBALTINE_MENU_PAGE);
    const std::string page{std::istreambuf_iterator<char>(in), {}};
    std::size_t at = page.find(marker);
    if (at == std::string::npos) return {};
    at = page.find(fence_open, at);
    if (at == std::string::npos) return {};
    at += fence_open.size();
    const std::size_t end = page.find(std::string("\n") + std::string(fence_close), at - 1);
    if (end == std::string::npos) return {};
    return page.substr(at, end + 1 - at);
}

TEST(MenuPage, PictureIsTheMenuTheProgramDraws) {
    const std::string picture = main_menu_picture();
    ASSERT_NE(picture.find("Firmware v2.4 (built-in box)"), std::string::npos) << picture;
    EXPECT_EQ(page_picture(), picture) << "docs/menu.md's menu picture (after " << marker
                                       << ") differs from the screen; "
                                       << "paste the output of build/bin/menu-picture into it";
}

}  // namespace
}  // namespace cobaltine::testing
