// The manual pages list exactly the options the programs take: the box options of the
// built-in box and of cobaltine-box, and the port options, each from its own table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/port_map.hpp"
#include "box/core/box_options.hpp"

namespace cobaltine {
namespace {

std::string man_page(const std::string& name) {
    std::ifstream in(std::string(COBALTINE_MAN_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options named by the tags (the line after each .TP) between the heading that starts
// with `from` and the next heading: each word right before "=", or the tag's one word.
std::set<std::string> tagged_options(const std::string& page, const std::string& from) {
    std::istringstream lines(page);
    std::set<std::string> names;
    bool inside = false;
    bool tag_next = false;
    const std::regex escapes(R"(\\f[BIRP]|\\-|")");
    const std::regex before_equals(R"(([a-z_]+)=)");
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH") || line.starts_with(".SS")) {
            inside = line.substr(4).starts_with(from);
            continue;
        }
        if (!inside) continue;
        if (line == ".TP") {
            tag_next = true;
            continue;
        }
        if (!tag_next) continue;
        tag_next = false;
        const std::string raw = line.substr(line.find(' ') + 1);
        if (raw.starts_with("\\-")) continue;  // a program's own switch (--link), no option
        const std::string tag = std::regex_replace(raw, escapes, " ");
        bool any = false;
        for (std::sregex_iterator m(tag.begin(), tag.end(), before_equals), end; m != end; ++m) {
            names.insert((*m)[1]);
            any = true;
        }
        if (!any) {
            std::istringstream words(tag);
            std::string word;
            words >> word;
            names.insert(word);
        }
    }
    return names;
}

std::set<std::string> as_set(const std::vector<std::string_view>& names) { return {names.begin(), names.end()}; }

TEST(ManPages, ListExactlyTheOptionsOfTheTables) {
    const std::string cobaltine = man_page("cobaltine.1");
    const std::string box = man_page("cobaltine-box.1");
    ASSERT_FALSE(cobaltine.empty());
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(tagged_options(cobaltine, "Port options"), as_set(port_option_names()));
    EXPECT_EQ(tagged_options(cobaltine, "BUILT\\-IN BOX"), as_set(box::box_option_names(box::BoxProgram::built_in)));
    EXPECT_EQ(tagged_options(box, "OPTIONS"), as_set(box::box_option_names(box::BoxProgram::emulator)));
}

}  // namespace
}  // namespace cobaltine
