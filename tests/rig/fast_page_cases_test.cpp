// Page cases of the fast link: a write from any start over any count is cut by the program at
// the type's page boundaries, and every piece lands where it belongs. The chip itself, given a
// write that crosses its page in one frame, wraps inside the page as a real chip does: the
// reason for the cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "device/pass_runs.hpp"
#include "link/fast_link.hpp"
#include "support/device_rig.hpp"
#include "support/patterns.hpp"

namespace cobaltine::testing {
namespace {

struct PageCase {
    DeviceType type;
    int start;
    int count;
    std::vector<Span> pieces;
};

// The box of a device rig that speaks the fast link, behind a pass link of its own; the type
// selection's hardware check has heard its hello.
struct FastBench {
    explicit FastBench(DeviceType type) : dev({.type = type, .box_options = "fast"}) {}
    PassLink link() {
        return PassLink{dev.rig.channels->serial(),
                        dev.rig.clock,
                        dev.rig.speaker,
                        device_type_info(dev.rig.session.state.device_type),
                        {},
                        0,
                        &dev.rig.session.state.fast_link};
    }
    DeviceRig dev;
};

const PageCase page_cases[] = {
    {DeviceType::c24c00, 3, 5, {{3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},        // 24C00: byte by byte
    {DeviceType::c24c01, 5, 10, {{5, 7}, {8, 14}}},                              // 24C01: pages of 8
    {DeviceType::c24c02, 0xF8, 8, {{0xF8, 0xFF}}},                               // 24C02: exactly the last page
    {DeviceType::c24c04, 0xFA, 12, {{0xFA, 0xFF}, {0x100, 0x105}}},              // 24C04: pages of 16, into block 1
    {DeviceType::c24c16, 0x7F5, 11, {{0x7F5, 0x7FF}}},                           // 24C16: up to the last cell
    {DeviceType::c24c32, 0x1F, 34, {{0x1F, 0x1F}, {0x20, 0x3F}, {0x40, 0x40}}},  // 24C32: pages of 32
    {DeviceType::c24c256, 0x7FC1, 63, {{0x7FC1, 0x7FFF}}},                       // 24C256: inside one page
    {DeviceType::c24c128, 0x3F30, 100, {{0x3F30, 0x3F3F}, {0x3F40, 0x3F7F}, {0x3F80, 0x3F93}}},  // 24C128: pages of 64
};

TEST(FastPageCases, AWriteIsCutAtThePageBoundariesAndEveryPieceLands) {
    for (const PageCase& c : page_cases) {
        const DeviceTypeInfo& type = device_type_info(c.type);
        SCOPED_TRACE(std::string(type.name) + " from " + std::to_string(c.start) + ", " + std::to_string(c.count));
        const std::vector<Span> pieces = CutAtBoundaries(c.start, c.start + c.count - 1, type.page_size);
        EXPECT_EQ(pieces, c.pieces);

        FastBench bench(c.type);
        PassLink link = bench.link();
        const std::string data = byte_pattern(static_cast<std::size_t>(c.count), 29, 7);
        FastLink fast(link);
        ASSERT_TRUE(fast.start());
        for (const Span& piece : pieces) {
            const std::string bytes = data.substr(static_cast<std::size_t>(piece.first - c.start),
                                                  static_cast<std::size_t>(piece.last - piece.first + 1));
            EXPECT_EQ(fast.write(piece.first, bytes), bytes);  // read back as written
        }
        fast.finish();
        std::string expected(static_cast<std::size_t>(type.end_address + 1), '\xFF');
        expected.replace(static_cast<std::size_t>(c.start), data.size(), data);
        EXPECT_EQ(bench.dev.chip(), expected);
    }
}

TEST(FastPageCases, ACrossingWriteInOneFrameWrapsInsideItsPage) {
    struct Crossing {
        DeviceType type;
        int start;
        int count;
        int page_start;  // where the bytes past the page's end land
    };
    const Crossing crossings[] = {{DeviceType::c24c01, 6, 4, 0},
                                  {DeviceType::c24c16, 0x10E, 4, 0x100},
                                  {DeviceType::c24c256, 0x7FF0, 20, 0x7FC0}};
    for (const Crossing& c : crossings) {
        FastBench bench(c.type);
        PassLink link = bench.link();
        const int page = link.type.page_size;
        SCOPED_TRACE(std::string(link.type.name));
        const std::string data = byte_pattern(static_cast<std::size_t>(c.count), 3, 1);
        FastLink fast(link);
        ASSERT_TRUE(fast.start());
        fast.write(c.start, data);
        fast.finish();
        std::string expected(static_cast<std::size_t>(link.type.end_address + 1), '\xFF');
        const int in_page = c.page_start + page - c.start;  // the bytes up to the page's end
        expected.replace(static_cast<std::size_t>(c.start), static_cast<std::size_t>(in_page), data, 0,
                         static_cast<std::size_t>(in_page));
        expected.replace(static_cast<std::size_t>(c.page_start), static_cast<std::size_t>(c.count - in_page), data,
                         static_cast<std::size_t>(in_page), std::string::npos);
        EXPECT_EQ(bench.dev.chip(), expected);
    }
}

}  // namespace
}  // namespace cobaltine::testing
