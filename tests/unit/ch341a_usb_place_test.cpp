#include "adapters/ch341a/usb_place.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_protocol.hpp"
#include "adapters/ch341a/open_problem.hpp"

namespace cobaltine::ch341a {
namespace {

TEST(Ch341aUsbPlace, PlacesReadAndWriteAsSysfsNamesThem) {
    struct Case {
        const char* text;
        UsbPlace place;
    };
    for (const auto& c : {Case{"1-1.4", {1, {1, 4}}}, Case{"3-2", {3, {2}}},
                          Case{"2-1.2.3.4.5.6.7", {2, {1, 2, 3, 4, 5, 6, 7}}}, Case{"12-10", {12, {10}}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(place_named(c.text), std::optional<UsbPlace>(c.place));
        EXPECT_EQ(place_text(c.place), c.text);
    }
    for (const char* wrong : {"", "1", "1-", "-1", "1-1.", "1-.1", "1-1..4", "1-a", "0-1", "1-0", "01-1", "1-1.4 ",
                              "1-256", "1:1.4", "3--2", "1-1.-0", "-1-1"}) {
        EXPECT_EQ(place_named(wrong), std::nullopt) << wrong;
    }
}

// Two CH341As behind one hub share the bus and the hub's port: only the whole place tells
// which one was asked for.
TEST(Ch341aUsbPlace, TheWholePlacePicksTheDevice) {
    const std::vector<UsbPlace> found{{1, {1, 3}}, {1, {1, 4}}, {2, {1}}, {1, {1, 4, 2}}};
    struct Case {
        std::optional<UsbPlace> asked;
        std::optional<std::size_t> picked;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{UsbPlace{1, {1, 3}}, 0}, Case{UsbPlace{1, {1, 4}}, 1},
                          Case{UsbPlace{2, {1}}, 2}, Case{UsbPlace{1, {1, 4, 2}}, 3},
                          Case{UsbPlace{1, {1}}, std::nullopt}, Case{UsbPlace{3, {1, 3}}, std::nullopt}}) {
        SCOPED_TRACE(c.asked ? place_text(*c.asked) : "none asked");
        EXPECT_EQ(pick_place(found, c.asked), c.picked);
    }
    EXPECT_EQ(pick_place({}, std::nullopt), std::nullopt);
}

TEST(Ch341aUsbPlace, ReleaseReadsAsBcd) {
    EXPECT_EQ(release_text(0x0304), "3.04");
    EXPECT_EQ(release_text(0x0100), "1.00");
    EXPECT_EQ(release_text(0x1234), "12.34");
}

TEST(Ch341aUsbPlace, OpenProblemsSayWhatToDo) {
    const UsbPlace here{1, {1, 4}};
    const UsbPlace there{2, {3}};
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"none at all", not_found_text(std::nullopt, {}), {"no CH341A found", "1a86:5512"}},
        {"none at the place asked for", not_found_text(here, {there}), {"no CH341A at USB 1-1.4"}},
        {"one in serial mode",
         not_found_text(std::nullopt, {there}),
         {"USB 2-3", "serial mode", "1a86:5523", "jumper"}},
        {"the one asked for in serial mode", not_found_text(here, {there, here}), {"USB 1-1.4", "jumper"}},
        {"no permission", permission_text(here), {"USB 1-1.4", udev_rule_file, "plugdev", "plug"}},
        {"held by another program", busy_text(here), {"USB 1-1.4", "in use"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& word : c.says) EXPECT_NE(c.text.find(word), std::string::npos) << c.text << " lacks " << word;
    }
}

// The rule the package installs names the device the program looks for.
TEST(Ch341aUsbPlace, TheUdevRuleMatchesTheProgrammer) {
    std::ifstream file(std::string(COBALTINE_SOURCE_DIR) + "/packaging/" + udev_rule_file);
    ASSERT_TRUE(file) << "no udev rule";
    std::string rule;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.front() != '#') rule += line;
    }
    char vendor[8];
    char product[8];
    std::snprintf(vendor, sizeof vendor, "%04x", vendor_id);
    std::snprintf(product, sizeof product, "%04x", product_id_i2c);
    for (const std::string& word :
         {std::string("ATTR{idVendor}==\"") + vendor + "\"", std::string("ATTR{idProduct}==\"") + product + "\"",
          std::string("TAG+=\"uaccess\""), std::string("GROUP=\"plugdev\"")}) {
        EXPECT_NE(rule.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace cobaltine::ch341a
