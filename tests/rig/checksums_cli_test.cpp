// The checksums of the range a pass covered, each way to a chip: read, program, verify and
// dump give the CRC-32 and the SHA-256 that sha256sum and a CRC-32 of our own give for the
// bytes, in the text and in the JSON; verify --sha256 compares with a checksum alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/checksums.hpp"
#include "cli/exit_status.hpp"
#include "support/way_bench.hpp"

namespace cobaltine::testing {
namespace {

std::string sha256sum(const std::string& path) {
    FILE* pipe = ::popen(("sha256sum " + path).c_str(), "r");
    char line[80] = {};
    const bool got = pipe && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe) ::pclose(pipe);
    return got ? std::string(line, 64) : std::string();
}

std::string crc32_text(const std::string& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", cli::crc32_of(bytes));
    return text;
}

struct Covered {
    std::vector<std::string> range;
    std::size_t first;
    std::size_t count;
};

TEST(ChecksumsOnTheCommandLine, EachPassGivesThoseOfTheRangeItCovered) {
    const Covered ranges[] = {{{}, 0, 512}, {{"--offset", "0xF0", "--length", "0x20"}, 0xF0, 0x20}};
    unsigned seed = 50;
    for (const Way way : every_way) {
        for (const Covered& c : ranges) {
            SCOPED_TRACE(std::string(way_name(way)) + " " + std::to_string(c.first));
            WayBench bench(way, DeviceType::c24c04, random_bytes(512, ++seed));
            const std::string part = random_bytes(c.count, ++seed);
            bench.write("part.bin", part);
            const std::string sha = sha256sum(bench.file("part.bin"));
            ASSERT_EQ(sha.size(), 64u);
            const std::string line = ": CRC-32 " + crc32_text(part) + ", SHA-256 " + sha + "\n";
            const auto with = [&c](std::vector<std::string> more) {
                more.insert(more.begin(), c.range.begin(), c.range.end());
                return more;
            };
            for (const char* command : {"program", "verify", "read", "dump"}) {
                SCOPED_TRACE(command);
                const std::string file =
                    command == std::string("read") ? bench.file("back.bin") : bench.file("part.bin");
                std::vector<std::string> more;
                if (command != std::string("dump")) more.push_back(file);
                const CliRun text = bench.device(command, with(more));
                ASSERT_EQ(text.status, cli::exit_done) << text.err;
                EXPECT_NE(text.out.find(bench.port() + line), std::string::npos) << text.out;
                if (command == std::string("dump")) continue;
                more.push_back("--json");
                const CliRun json = bench.device(command, with(more));
                const auto port = nlohmann::json::parse(json.out)["ports"][0];
                EXPECT_EQ(port["crc32"], crc32_text(part));
                EXPECT_EQ(port["sha256"], sha);
            }
            EXPECT_EQ(sha256sum(bench.file("back.bin")), sha);

            const CliRun same = bench.device("verify", with({"--sha256", sha}));
            EXPECT_EQ(same.status, cli::exit_done) << same.out << same.err;
            std::string other = sha;
            other[0] = other[0] == '0' ? '1' : '0';
            const CliRun differs = bench.device("verify", with({"--sha256", other}));
            EXPECT_EQ(differs.status, cli::exit_device_failed);
            EXPECT_NE(differs.out.find(": the SHA-256 differs\n"), std::string::npos) << differs.out;
            EXPECT_NE(differs.out.find(line), std::string::npos) << differs.out;  // the chip's own
        }
    }
}

TEST(ChecksumsOnTheCommandLine, ASha256ThatIsNoneOrAFileBesideItIsRefused) {
    WayBench bench(Way::box, DeviceType::c24c02);
    bench.write("image.bin", "");
    const std::vector<std::vector<std::string>> refused = {
        {"--sha256", "12ab"},
        {"--sha256", std::string(64, 'g')},
        {"--sha256", std::string(64, 'a'), bench.file("image.bin")},
        {},
    };
    for (const auto& options : refused) {
        const CliRun run = bench.device("verify", options);
        EXPECT_EQ(run.status, cli::exit_usage) << run.err;
    }
}

}  // namespace
}  // namespace cobaltine::testing
