// EDID and SPD contents on the command line, each way to a chip: read, verify and dump say
// what the chip holds and the state of its checksums, in the text and the JSON; program
// --fix-checksums corrects a bad one before writing and says so; a chip holding one is said
// to before program or erase writes over it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "support/contents_images.hpp"
#include "support/way_bench.hpp"

namespace cobaltine::testing {
namespace {

struct ImageCase {
    const char* name;
    DeviceType type;
    std::string image;
    std::size_t spoiled;
    const char* kind;
    const char* says;  // of the right image
};

const std::vector<ImageCase>& image_cases() {
    static const std::vector<ImageCase> cases = {
        {"EDID", DeviceType::c24c02, edid_image(1, 11), 60, "edid",
         "holds an EDID 1.3, maker ABC, 2 blocks: every checksum is right"},
        {"DDR3 SPD", DeviceType::c24c02, spd_image(0x0B, 0x92, 256, 12), 100, "ddr3_spd",
         "holds a DDR3 SPD, revision 1.1: its checksum is right"},
        {"DDR4 SPD", DeviceType::c24c04, spd_image(0x0C, 0x23, 512, 13), 100, "ddr4_spd",
         "holds a DDR4 SPD, revision 1.1: its checksum is right"},
    };
    return cases;
}

TEST(ContentsOnTheCommandLine, ReadVerifyAndDumpTellTheContentsAndFixChecksumsMendsThem) {
    for (const Way way : every_way) {
        for (const ImageCase& c : image_cases()) {
            SCOPED_TRACE(std::string(way_name(way)) + " " + c.name);
            WayBench bench(way, c.type, c.image);
            bench.write("good.bin", c.image);
            for (const char* command : {"read", "verify", "dump"}) {
                SCOPED_TRACE(command);
                std::vector<std::string> more;
                if (command != std::string("dump"))
                    more.push_back(bench.file(command == std::string("read") ? "back.bin" : "good.bin"));
                const CliRun text = bench.device(command, more);
                ASSERT_EQ(text.status, cli::exit_done) << text.err;
                EXPECT_NE(text.out.find(bench.port() + ": " + c.says + "\n"), std::string::npos) << text.out;
            }
            const CliRun json = bench.device("read", {bench.file("back.bin"), "--json"});
            const auto contents = nlohmann::json::parse(json.out)["ports"][0]["contents"];
            EXPECT_EQ(contents["kind"], c.kind);
            EXPECT_EQ(contents["right"], true);

            // An edit that left the checksum behind: told as wrong, then mended by program.
            std::string edited = c.image;
            edited[c.spoiled] = static_cast<char>(edited[c.spoiled] ^ 0x21);
            bench.write("edited.bin", edited);
            ASSERT_EQ(bench.device("program", {bench.file("edited.bin")}).status, cli::exit_done);
            const CliRun wrong = bench.device("verify", {bench.file("edited.bin")});
            EXPECT_NE(wrong.out.find("it should be"), std::string::npos) << wrong.out;
            EXPECT_EQ(
                nlohmann::json::parse(
                    bench.device("read", {bench.file("back.bin"), "--json"}).out)["ports"][0]["contents"]["right"],
                false);

            const CliRun fixed = bench.device("program", {bench.file("edited.bin"), "--fix-checksums", "--json"});
            ASSERT_EQ(fixed.status, cli::exit_done) << fixed.err;
            EXPECT_NE(fixed.err.find(bench.file("edited.bin") + ": corrected the "), std::string::npos) << fixed.err;
            EXPECT_EQ(nlohmann::json::parse(fixed.out)["fixed_checksums"].size(), 1u);
            // The file still holds the edit; verify corrects it as program did.
            const CliRun mended = bench.device("verify", {bench.file("edited.bin"), "--fix-checksums"});
            EXPECT_EQ(mended.status, cli::exit_done) << mended.out;
            EXPECT_NE(mended.out.find("checksum is right"), std::string::npos) << mended.out;
            // Only the checksum's bytes differ from the edit.
            std::size_t differ = 0;
            const std::string chip = bench.chip();
            for (std::size_t i = 0; i < chip.size(); ++i) differ += chip[i] != edited[i] ? 1 : 0;
            EXPECT_GE(differ, 1u);
            EXPECT_LE(differ, 2u);
        }
    }
}

TEST(ContentsOnTheCommandLine, AChipHoldingOneIsSaidToBeforeItIsWritten) {
    const std::string edid = edid_image(0, 21);
    WayBench bench(Way::fast_box, DeviceType::c24c02, edid);
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{
        environment_of(
            {{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}, {"XDG_STATE_HOME", bench.file("state")}}),
        [] { return std::make_unique<VirtualClock>(); }, out, err};
    context.keeps_backups = true;
    ASSERT_EQ(cli::run_command_line({"erase", "-p", bench.port(), "-t", "24c02", "-q"}, context), cli::exit_done)
        << err.str();
    EXPECT_NE(err.str().find(": the chip holds an EDID 1.3, maker ABC, 1 block: its checksum is right; its old "
                             "contents are kept in " +
                             bench.file("state") + "/cobaltine/backups/"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(bench.chip(), std::string(256, '\xFF'));
}

}  // namespace
}  // namespace cobaltine::testing
