// The firmware's plain wide mode ("T" 03h) in cobaltine-avr-box, spoken to with box commands:
// bytes written and read back at the 64 KB block edges and at page edges of the types past
// 24C256, with "C" sent only when the address enters another block as the program sends it,
// and the selects whose pin bits find no chip. The chip's image file afterwards holds each
// written byte at its own address and the rest as it was, so a byte that went to another
// block or wrapped in its page shows, whatever the emulator would do.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/box_server.hpp"
#include "support/patterns.hpp"
#include "support/raw_line.hpp"
#include "support/temp_dir.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine {
namespace {

using namespace std::chrono_literals;

using testing::bytes;

constexpr int no_chip = -1;

struct WideCase {
    const char* chip;  // box option
    std::uint32_t size;
    std::vector<std::uint32_t> cells;  // written, then read back with their neighbours
    // "C" bytes of the test's own and the 64 KB block each reaches; no_chip where a pin bit
    // is set. Wide mode keeps select bits 2:1 and nothing else of "C".
    std::vector<std::pair<std::uint8_t, int>> selects;
    friend void PrintTo(const WideCase& c, std::ostream* os) { *os << c.chip; }
};

const WideCase wide_cases[] = {
    // 128-byte pages; no block bits: every select bit is a pin.
    {"24c512",
     0x10000,
     {0x0000, 0x007F, 0x0080, 0x7FFF, 0x8000, 0xFF7F, 0xFFFF},
     {{0xA2, no_chip}, {0xA4, no_chip}, {0xA6, no_chip}, {0xA8, 0}}},
    // 256-byte pages; address bit 16 in select bit 1.
    {"24cm01",
     0x20000,
     {0x000FF, 0x0FFFF, 0x10000, 0x100FF, 0x10100, 0x1FFFF},
     {{0xA2, 1}, {0xA4, no_chip}, {0xA6, no_chip}, {0xA9, 0}}},
    // Address bits 17:16 in select bits 2:1.
    {"24cm02",
     0x40000,
     {0x0FFFF, 0x10000, 0x1FFFF, 0x20000, 0x2FF00, 0x2FFFF, 0x30000, 0x3FFFF},
     {{0xA2, 1}, {0xA4, 2}, {0xA6, 3}, {0xA8, 0}, {0xAF, 3}}},
};

// The PC's end in wide mode: "C" goes out only when the address is in another 64 KB block
// than the last one selected, as the program does it.
class WideLine {
public:
    explicit WideLine(const std::string& path) : line_(path) {}
    bool is_open() const { return line_.is_open(); }

    std::string exchange(const std::string& request, std::size_t answer_length) {
        line_.send(request);
        return line_.receive(answer_length, 5s);
    }
    std::string read(std::uint32_t address) { return exchange(select(address) + addressed('R', address), 1); }
    std::string write(std::uint32_t address, std::uint8_t value) {
        return exchange(select(address) + addressed('W', address) + bytes({value}), 1);
    }
    // A "C" of the test's own; the next address selects its block again.
    void select_byte(std::uint8_t select) {
        line_.send(bytes({wire::cmd_select, select}));
        block_ = -1;
    }

private:
    std::string select(std::uint32_t address) {
        const auto block = static_cast<int>(address / wire::wide_block_size);
        if (block == block_) return {};
        block_ = block;
        return bytes({wire::cmd_select, wire::wide_block_select(static_cast<unsigned>(block))});
    }
    static std::string addressed(char command, std::uint32_t address) {
        return bytes({command, static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF)});
    }

    testing::RawLine line_;
    int block_ = 0;  // a pass begins with "C" A0h, and so does the box
};

// What the test writes at a cell: never the image's own byte there.
std::uint8_t written_at(std::uint32_t address, const std::string& image) {
    return static_cast<std::uint8_t>(~static_cast<std::uint8_t>(image[address]) ^ (address >> 16));
}

class AvrBoxWidePlain : public ::testing::TestWithParam<WideCase> {};

TEST_P(AvrBoxWidePlain, CellsAtBlockAndPageEdgesAreWrittenAndReadWhereTheyAre) {
    if (!testing::avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    const WideCase& c = GetParam();
    TempDir dir;
    const std::string image = testing::byte_pattern(c.size, 7, 3);
    dir.write("chip.bin", image);
    std::string expected = image;
    {
        testing::BoxServerProcess box(testing::avr_box(),
                                      std::string("timing=fast,chip=") + c.chip + ",image=" + dir.file("chip.bin"));
        WideLine line(box.slave_path());
        ASSERT_TRUE(line.is_open());
        EXPECT_EQ(line.exchange(bytes({wire::cmd_type, wire::wide_mode}), 0), "");
        for (const std::uint32_t cell : c.cells) {
            SCOPED_TRACE(::testing::Message() << std::hex << "cell " << cell);
            const std::uint8_t value = written_at(cell, image);
            EXPECT_EQ(line.write(cell, value), bytes({value}));
            expected[cell] = static_cast<char>(value);
        }
        // Read back after all the writes, each with its neighbours, so that a write that went
        // to a cell read here shows.
        for (const std::uint32_t cell : c.cells) {
            for (const std::uint32_t address : {cell - 1, cell, cell + 1}) {
                if (address >= c.size) continue;
                SCOPED_TRACE(::testing::Message() << std::hex << "read " << address);
                EXPECT_EQ(line.read(address), expected.substr(address, 1));
            }
        }
        // Each select reaches its block's last cell, or no chip for reads and writes alike; the
        // next select of the program's finds the chip again.
        for (const auto& [select, block] : c.selects) {
            SCOPED_TRACE(::testing::Message() << std::hex << "select " << int{select});
            line.select_byte(select);
            const std::string last_cell = bytes({wire::cmd_read, 0xFF, 0xFF});
            if (block == no_chip) {
                EXPECT_EQ(line.exchange(last_cell, 1), bytes({wire::no_chip_byte}));
                EXPECT_EQ(line.exchange(bytes({wire::cmd_write, 0xFF, 0xFF, 0x5A}), 1), bytes({wire::no_chip_byte}));
            } else {
                EXPECT_EQ(line.exchange(last_cell, 1),
                          expected.substr(static_cast<std::uint32_t>(block) * wire::wide_block_size + 0xFFFF, 1));
            }
        }
        EXPECT_EQ(line.read(c.cells.back()), expected.substr(c.cells.back(), 1));
        EXPECT_EQ(box.stop(), 0);
    }
    const std::string after = dir.read("chip.bin");
    ASSERT_EQ(after.size(), expected.size());
    for (std::uint32_t address = 0; address < c.size; ++address) {
        if (after[address] != expected[address]) {
            ADD_FAILURE() << std::hex << "the image differs at " << address << " (and maybe further on)";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, AvrBoxWidePlain, ::testing::ValuesIn(wide_cases),
                         [](const ::testing::TestParamInfo<WideCase>& p) { return std::string(p.param.chip); });

}  // namespace
}  // namespace cobaltine
