// Makers' markings on the command line: --type takes each maker's, the outcome says which type
// it became and with what page, the pass writes in the maker's page on the built-in box and on
// the model places, and a name no maker writes is refused with the nearest known ones.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli_run.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

struct Marked {
    std::string marking;
    std::string type;  // the generic name
    std::size_t size;
    std::size_t page;  // the maker's
};

// One of each maker's, with the makers' own pages among them.
const Marked marked[] = {
    {"AT24C256C-SSHL-T", "24C256", 32768, 64},
    {"24LC16B-I/P", "24C16", 2048, 16},
    {"24LC1026-I/SN", "24CM01", 131072, 128},
    {"M24C02-WMN6TP", "24C02", 256, 16},
    {"M24512-RMN6TP", "24C512", 65536, 128},
    {"CAT24C01", "24C01", 128, 16},
    {"BR24G04FJ-3", "24C04", 512, 16},
    {"S-24C08D", "24C08", 1024, 16},
    {"HT24LC32", "24C32", 4096, 32},
    {"FT24C64A", "24C64", 8192, 32},
    {"GT24C128", "24C128", 16384, 64},
    {"K24C02C", "24C02", 256, 8},
    {"P24C16C", "24C16", 2048, 16},
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The chip behind each kind of port latches the maker's page; the box speaks the fast link,
// whose frames are cut at the page as the adapters' writes are.
std::vector<std::string> ports_for(const Marked& m, const std::string& image) {
    const std::string chip = "chip=" + lower(m.type) + ",page=" + std::to_string(m.page) + ",image=" + image;
    return {"sim:timing=fast,fast," + chip, "i2c:model," + chip, "ch341a:model," + chip};
}

TEST(PartMarkingCli, EachMakersMarkingProgramsInItsPageAndSaysWhatItBecame) {
    unsigned seed = 1;
    for (const Marked& m : marked) {
        for (const std::string& port : ports_for(m, "CHIP")) {
            SCOPED_TRACE(m.marking + " on " + port.substr(0, port.find(',')));
            TempDir dir;
            dir.write("chip.bin", std::string(m.size, '\xFF'));
            const std::string data = random_bytes(m.size, seed++);
            dir.write("image.bin", data);
            const std::string at = port.substr(0, port.find("CHIP")) + dir.file("chip.bin");

            const CliRun program = run_cli({"program", dir.file("image.bin"), "-p", at, "-t", m.marking, "--json"});
            ASSERT_EQ(program.status, 0) << program.err;
            const auto json = nlohmann::json::parse(program.out);
            EXPECT_EQ(json["type"], m.type);
            EXPECT_EQ(json["marking"], m.marking);
            EXPECT_EQ(json["page"], m.page);
            // Every page written once, none retried: the writes kept to the chip's page.
            const std::string pages = std::to_string(m.size / m.page);
            EXPECT_EQ(json["ports"][0]["result"],
                      "done; " + pages + " of " + pages + " pages written, 0 already held the image");
            EXPECT_EQ(dir.read("chip.bin"), data);

            const CliRun read = run_cli({"read", dir.file("out.bin"), "-p", at, "-t", lower(m.marking), "-q"});
            ASSERT_EQ(read.status, 0) << read.err;
            EXPECT_EQ(read.out.substr(0, read.out.find('\n')),
                      m.marking + " taken as " + m.type + ", page " + std::to_string(m.page));
            EXPECT_EQ(dir.read("out.bin"), data);
        }
    }
}

// The type's own name says nothing more than before, in text and in JSON.
TEST(PartMarkingCli, TheTypesOwnNameAddsNothingToTheOutcome) {
    TempDir dir;
    const std::string port = "sim:timing=fast,chip=24c02";
    const CliRun text = run_cli({"read", dir.file("out.bin"), "-p", port, "-t", "24C02", "-q"});
    // The outcome, then the checksums' line.
    EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), port + ": done\n");
    EXPECT_EQ(text.out.find("taken as"), std::string::npos) << text.out;
    const CliRun json = run_cli({"read", dir.file("out.bin"), "-p", port, "-t", "24c02", "--json"});
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_FALSE(object.contains("marking"));
    EXPECT_FALSE(object.contains("page"));
}

TEST(PartMarkingCli, ANameNoMakerWritesIsRefusedWithTheNearestKnownOnes) {
    const std::pair<std::string, std::string> cases[] = {
        {"24c265", "--type: 24c265 is no EEPROM type known here; did you mean 24c256?"},
        {"AT24C2566", "--type: AT24C2566 is no EEPROM type known here; did you mean at24c256?"},
        {"M24C128", "--type: M24C128 is no EEPROM type known here; did you mean 24c128, m24128 or p24c128?"},
        {"24LC1025-I/SN",
         "--type: 24LC1025-I/SN is no EEPROM type known here: it carries address bit 16 in bit 3 of the device "
         "select, which no type here does"},
        {"foo",
         "--type: foo is no EEPROM type known here: 24c00, 24c01, 24c02, 24c04, 24c08, 24c16, 24c32, 24c64, 24c128, "
         "24c256, 24c512, 24cm01 or 24cm02, or a maker's marking of one (AT24C256, 24LC16B, M24C02)"},
    };
    TempDir dir;
    for (const auto& [name, message] : cases) {
        const CliRun run = run_cli({"read", dir.file("out.bin"), "-p", "sim:", "-t", name});
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), message);
        EXPECT_FALSE(dir.exists("out.bin"));
    }
}

}  // namespace
}  // namespace cobaltine::testing
