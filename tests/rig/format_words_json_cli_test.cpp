// The small things a bench meets on the command line: the words users give the text formats,
// info and dump as JSON, and a mistyped subcommand or option answered with the names near it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exit_status.hpp"
#include "cli/parse_request.hpp"
#include "formats/image_format.hpp"
#include "support/way_bench.hpp"

namespace cobaltine::testing {
namespace {

TEST(FormatWords, EachWordGivesItsFormat) {
    const std::string chip = random_bytes(256, 100);
    WayBench bench(Way::box, DeviceType::c24c02, chip);
    const std::pair<const char*, formats::ImageFormat> words[] = {
        {"hex", formats::ImageFormat::ihex},  {"intel", formats::ImageFormat::ihex},
        {"IHEX", formats::ImageFormat::ihex}, {"s19", formats::ImageFormat::srec},
        {"mot", formats::ImageFormat::srec},  {"srec", formats::ImageFormat::srec},
    };
    for (const auto& [word, format] : words) {
        SCOPED_TRACE(word);
        const CliRun read = bench.device("read", {"--format", word, bench.file("out.img")});
        ASSERT_EQ(read.status, cli::exit_done) << read.err;
        EXPECT_EQ(formats::records_format(bench.read("out.img")), format);
        EXPECT_EQ(formats::decode_image(format, bench.read("out.img"), 256).bytes, chip);
        EXPECT_EQ(bench.device("verify", {"--format", word, bench.file("out.img")}).status, cli::exit_done);
    }
    EXPECT_EQ(bench.device("read", {"--format", "elf", bench.file("out.img")}).status, cli::exit_usage);
}

TEST(JsonOfInfoAndDump, TheyAreObjectsAsTheOthersAre) {
    const std::string chip = random_bytes(16, 101);
    for (const Way way : every_way) {
        SCOPED_TRACE(way_name(way));
        WayBench bench(way, DeviceType::c24c00, chip);
        const CliRun info = bench.device("info", {"--json"});
        ASSERT_EQ(info.status, cli::exit_done) << info.err;
        const auto port = nlohmann::json::parse(info.out)["ports"][0];
        EXPECT_TRUE(port["firmware"].is_string());
        EXPECT_TRUE(port["fast_link"].is_boolean());
        if (way == Way::box) {
            EXPECT_EQ(port["fast_link"], false);
        }
        if (way == Way::fast_box) {
            EXPECT_EQ(port["fast_link"], true);
        }

        const CliRun text = bench.device("dump");
        const CliRun dump = bench.device("dump", {"--json"});
        ASSERT_EQ(dump.status, cli::exit_done) << dump.err;
        const auto object = nlohmann::json::parse(dump.out);  // nothing but the object on standard output
        EXPECT_EQ(object["command"], "dump");
        const auto lines = object["ports"][0]["lines"];
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(text.out.substr(0, text.out.find('\n')), lines[0]);
    }
}

TEST(DidYouMean, AMistypedSubcommandOrOptionIsAnsweredWithTheNamesNearIt) {
    struct Mistake {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Mistake mistakes[] = {
        {{"read", "--offest", "3", "x.bin"}, "read has no option --offest; did you mean --offset?"},
        {{"program", "--keeprest", "x.bin"}, "program has no option --keeprest; did you mean --keep-rest?"},
        {{"erase", "--no-bakup"}, "erase has no option --no-bakup; did you mean --no-backup?"},
        {{"verify", "--sha=00"}, "verify has no option --sha; did you mean --sha256?"},
        {{"dump", "--jsno"}, "dump has no option --jsno; did you mean --json?"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.says);
        const CliRun run = run_cli(m.arguments);
        EXPECT_EQ(run.status, cli::exit_usage);
        EXPECT_EQ(run.err.find("cobaltine: " + std::string(m.says) + "\n"), 0u) << run.err;
        EXPECT_EQ(run.err.find("Options:"), std::string::npos) << "the whole help came";
    }
    EXPECT_EQ(cli::mistyped_subcommand("reed"),
              "cobaltine: no subcommand reed; did you mean read?\n"
              "(cobaltine --help lists them)\n");
    EXPECT_NE(cli::mistyped_subcommand("backup")->find("did you mean backups?"), std::string::npos);
    EXPECT_NE(cli::mistyped_subcommand("eraes")->find("did you mean erase?"), std::string::npos);
    EXPECT_FALSE(cli::mistyped_subcommand("xyzzy"));
}

}  // namespace
}  // namespace cobaltine::testing
