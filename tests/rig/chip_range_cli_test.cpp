// Part of a chip on the command line, each way to a chip: --offset and --length in every
// spelling, a range programmed, read and verified across page and block edges touching
// nothing outside it, and --keep-rest with a BIN and with a HEX file that has a gap.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/exit_status.hpp"
#include "formats/image_format.hpp"
#include "support/way_bench.hpp"

namespace cobaltine::testing {
namespace {

struct RangeCase {
    DeviceType type;
    const char* offset;
    const char* length;
    std::size_t first;
    std::size_t count;
};

// 24C04: pages of 16, a block select at 100h; 24C64: pages of 32, two address bytes.
const RangeCase range_cases[] = {
    {DeviceType::c24c04, "0xF8", "16", 0xF8, 16},    // across a page and the block edge
    {DeviceType::c24c04, "0x10", "0x10", 0x10, 16},  // one page exactly
    {DeviceType::c24c04, "511", "1", 0x1FF, 1},      // the last byte
    {DeviceType::c24c04, "0", "0x101", 0, 0x101},    // a block and one byte
    {DeviceType::c24c64, "1k", "0x3", 0x400, 3},     // a car's three bytes, K suffix
    {DeviceType::c24c64, "0x7E5", "70", 0x7E5, 70},  // from inside a page across three
};

TEST(ChipRange, ARangeIsProgrammedReadAndVerifiedAndNothingElseIsTouched) {
    unsigned seed = 1;
    for (const Way way : every_way) {
        for (const RangeCase& c : range_cases) {
            SCOPED_TRACE(std::string(way_name(way)) + " " + c.offset + " " + c.length);
            const std::size_t size = static_cast<std::size_t>(device_type_info(c.type).end_address + 1);
            const std::string old_chip = random_bytes(size, ++seed);
            const std::string part = random_bytes(c.count, ++seed);
            WayBench bench(way, c.type, old_chip);
            bench.write("part.bin", part);
            const std::vector<std::string> range{"--offset", c.offset, "--length", c.length};
            const auto with = [&range](std::vector<std::string> more) {
                more.insert(more.begin(), range.begin(), range.end());
                return more;
            };

            const CliRun program = bench.device("program", with({bench.file("part.bin")}));
            ASSERT_EQ(program.status, cli::exit_done) << program.err;
            std::string expected = old_chip;
            expected.replace(c.first, c.count, part);
            EXPECT_EQ(bench.chip(), expected);

            const CliRun read = bench.device("read", with({bench.file("back.bin")}));
            ASSERT_EQ(read.status, cli::exit_done) << read.err;
            EXPECT_EQ(bench.read("back.bin"), part);

            const CliRun verify = bench.device("verify", with({bench.file("part.bin")}));
            EXPECT_EQ(verify.status, cli::exit_done) << verify.out << verify.err;

            // The chip is changed outside the range only: verify of the range does not see it.
            std::string changed = bench.chip();
            const std::size_t outside = c.first == 0 ? size - 1 : c.first - 1;
            changed[outside] = static_cast<char>(~changed[outside]);
            bench.write("chip.bin", changed);
            EXPECT_EQ(bench.device("verify", with({bench.file("part.bin")})).status, cli::exit_done);
            changed[c.first] = static_cast<char>(~changed[c.first]);
            bench.write("chip.bin", changed);
            const CliRun differs = bench.device("verify", with({bench.file("part.bin")}));
            EXPECT_EQ(differs.status, cli::exit_device_failed);
            EXPECT_NE(differs.out.find("1 difference, the first at"), std::string::npos) << differs.out;

            const CliRun erase = bench.device("erase", range);
            ASSERT_EQ(erase.status, cli::exit_done) << erase.err;
            changed.replace(c.first, c.count, std::string(c.count, '\xFF'));
            EXPECT_EQ(bench.chip(), changed);
            EXPECT_EQ(bench.device("blank", range).status, cli::exit_done);
        }
    }
}

// The progress of a pass on part of a chip gives the chip's addresses, as the outcome and the
// error texts do: a pass on 0100h to 017Fh starts at 0100h; its share counts the range.
TEST(ChipRange, TheProgressGivesTheChipsAddresses) {
    for (const Way way : every_way) {
        WayBench bench(way, DeviceType::c24c04, random_bytes(512, 8));
        bench.write("part.bin", random_bytes(0x80, 9));
        const std::vector<std::vector<std::string>> passes{
            {"read", bench.file("back.bin")},
            {"verify", bench.file("back.bin")},
            {"program", bench.file("part.bin")},
            {"erase"},
            {"blank"},
        };
        for (const std::vector<std::string>& pass : passes) {
            SCOPED_TRACE(std::string(way_name(way)) + " " + pass.front());
            std::vector<std::string> arguments = pass;
            arguments.insert(arguments.end(),
                             {"--port", bench.port(), "--type", "24c04", "--offset", "0x100", "--length", "0x80"});
            const CliRun run = run_cli(arguments);
            ASSERT_EQ(run.status, cli::exit_done) << run.err;
            // Each tenth's line: at least that share of the range past 0100h, and still on it.
            const std::regex tenth(": ([0-9]+)% \\(([0-9A-F]+)h\\)\n");
            int lines = 0;
            for (auto m = std::sregex_iterator(run.err.begin(), run.err.end(), tenth); m != std::sregex_iterator();
                 ++m, ++lines) {
                const int share = std::stoi((*m)[1]);
                const int address = std::stoi((*m)[2], nullptr, 16);
                EXPECT_GE(address, 0x100 + share * 0x80 / 100) << m->str();
                EXPECT_LE(address, 0x180) << m->str();
            }
            EXPECT_GT(lines, 0) << run.err;
        }
    }
}

TEST(ChipRange, TheTextFormatsCarryTheChipsAddresses) {
    const std::string old_chip = random_bytes(512, 7);
    WayBench bench(Way::box, DeviceType::c24c04, old_chip);
    ASSERT_EQ(bench.device("read", {"--offset", "0x1F0", "--length", "16", bench.file("part.hex")}).status,
              cli::exit_done);
    const formats::DecodedImage hex = formats::decode_image(formats::ImageFormat::ihex, bench.read("part.hex"), 512);
    EXPECT_EQ(hex.bytes.substr(0x1F0), old_chip.substr(0x1F0));
    EXPECT_EQ(hex.bytes.substr(0, 0x1F0), std::string(0x1F0, '\xFF'));
    ASSERT_EQ(bench.device("read", {"--offset", "0x1F0", bench.file("part.s19")}).status, cli::exit_done);
    EXPECT_EQ(formats::decode_image(formats::ImageFormat::srec, bench.read("part.s19"), 512).bytes, hex.bytes);
}

TEST(ChipRange, KeepRestWritesOnlyTheBytesTheFileGives) {
    struct FileCase {
        const char* name;
        std::string content;
        std::vector<std::string> options;
        std::vector<std::pair<std::size_t, std::string>> given;  // address, bytes
    };
    const std::string three = random_bytes(3, 3);
    const std::string a = random_bytes(4, 4);
    const std::string b = random_bytes(5, 5);
    std::string gapped(512, '\xFF');
    gapped.replace(0x0E, 4, a);   // across a page edge
    gapped.replace(0x100, 5, b);  // past the block edge
    std::string hex = formats::encode_image(formats::ImageFormat::ihex, std::string_view(gapped).substr(0x0E, 4), 0x0E);
    hex = hex.substr(0, hex.rfind(':'));  // without its end record, another record follows
    hex += formats::encode_image(formats::ImageFormat::ihex, std::string_view(gapped).substr(0x100, 5), 0x100);
    const FileCase cases[] = {
        {"edit.bin", three, {"--offset", "0x21"}, {{0x21, three}}},
        {"edit.hex", hex, {}, {{0x0E, a}, {0x100, b}}},
    };
    for (const Way way : every_way) {
        for (const FileCase& c : cases) {
            SCOPED_TRACE(std::string(way_name(way)) + " " + c.name);
            const std::string old_chip = random_bytes(512, 11);
            WayBench bench(way, DeviceType::c24c04, old_chip);
            bench.write(c.name, c.content);
            std::vector<std::string> options = c.options;
            options.push_back("--keep-rest");
            options.push_back(bench.file(c.name));
            const CliRun kept = bench.device("program", options);
            ASSERT_EQ(kept.status, cli::exit_done) << kept.err;
            EXPECT_EQ(kept.err.find("become FFh"), std::string::npos) << kept.err;
            std::string expected = old_chip;
            std::size_t given = 0;
            for (const auto& [address, bytes] : c.given) {
                expected.replace(address, bytes.size(), bytes);
                given += bytes.size();
            }
            EXPECT_EQ(bench.chip(), expected);

            // Without it, the rest of the range becomes FFh, and the user is told so first.
            options.erase(options.end() - 2);
            const CliRun filled = bench.device("program", options);
            ASSERT_EQ(filled.status, cli::exit_done) << filled.err;
            const std::size_t first = c.options.empty() ? 0 : 0x21;
            const std::size_t count = 512 - first - given;
            EXPECT_NE(filled.err.find(std::to_string(count) + " bytes of the range are not in " + bench.file(c.name) +
                                      " and become FFh (--keep-rest leaves them as they are)"),
                      std::string::npos)
                << filled.err;
            std::string ffs = expected;
            std::fill(ffs.begin() + static_cast<std::ptrdiff_t>(first), ffs.end(), '\xFF');
            for (const auto& [address, bytes] : c.given) ffs.replace(address, bytes.size(), bytes);
            EXPECT_EQ(bench.chip(), ffs);
        }
    }
}

TEST(ChipRange, ARangeOffTheChipOrAFileLargerThanItTouchesNothing) {
    struct Refusal {
        std::vector<std::string> options;
        int status;
        const char* says;
    };
    const Refusal refusals[] = {
        {{"--offset", "0x200"}, cli::exit_usage, "--offset 0200h lies past the chip's end (01FFh)"},
        {{"--offset", "0x1F0", "--length", "17"}, cli::exit_usage, "reach past the chip's end (01FFh)"},
        {{"--length", "0"}, cli::exit_usage, "--length 0 names no byte"},
        {{"--offset", "12q"}, cli::exit_usage, "--offset \"12q\" is no count"},
        {{"--offset", "0x1F8"}, cli::exit_file_or_port, "the file holds 9 bytes, the range 01F8h to 01FFh only 8"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.says);
        const std::string old_chip = random_bytes(512, 5);
        WayBench bench(Way::box, DeviceType::c24c04, old_chip);
        bench.write("nine.bin", random_bytes(9, 9));
        std::vector<std::string> options = r.options;
        options.push_back(bench.file("nine.bin"));
        const CliRun run = bench.device("program", options);
        EXPECT_EQ(run.status, r.status);
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_EQ(bench.chip(), old_chip);
    }
}

}  // namespace
}  // namespace cobaltine::testing
