// The chip log: the image's SHA-256, a line for each chip appended after whatever a crash
// left, and readers that skip a line cut short.
#include <gtest/gtest.h>

#include <string>

#include "cli/chip_log.hpp"
#include "cli/sha256.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::cli {
namespace {

TEST(Sha256, KnownDigestsAcrossTheBlockBoundaries) {
    struct Case {
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256_hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

TEST(ChipLog, ALineCutShortIsEndedSkippedByReadersAndTheNextAppendedAfterIt) {
    const TempDir dir("cobaltine-chip-log");
    const std::string whole = R"({"time":"2027-01-02T10:00:00Z","port":"COM1","outcome":"passed"})"
                              "\n";
    dir.write("run.jsonl", whole + R"({"time":"2027-01-02T10:00:05Z","port":"CO)");
    {
        ChipLog log(dir.file("run.jsonl"));
        log.append({.time = "2027-01-02T10:01:00Z",
                    .port = "COM2",
                    .command = "program",
                    .type = "24C02",
                    .sha256 = sha256_hex("abc"),
                    .serial = 1001,
                    .passed = false,
                    .message = "write error at 0010h: read 00h, expected 5Ah",
                    .seconds = 0.25,
                    .retries = 2,
                    .pages_written = 3,
                    .pages_skipped = 29});
    }
    const std::string text = dir.read("run.jsonl");
    const LogLines lines = read_chip_log(text);
    EXPECT_EQ(lines.skipped, 1U);
    ASSERT_EQ(lines.records.size(), 2U);
    EXPECT_EQ(lines.records[0]["port"], "COM1");
    const nlohmann::json& added = lines.records[1];
    EXPECT_EQ(added, nlohmann::json::parse(R"({"time":"2027-01-02T10:01:00Z","port":"COM2","command":"program",
        "type":"24C02","sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad","serial":1001,
        "outcome":"failed","message":"write error at 0010h: read 00h, expected 5Ah","seconds":0.25,"retries":2,
        "pages_written":3,"pages_skipped":29})"));
    EXPECT_TRUE(text.ends_with("}\n"));
    // A log that ends whole gets nothing in between.
    { ChipLog again(dir.file("run.jsonl")); }
    EXPECT_EQ(dir.read("run.jsonl"), text);
}

}  // namespace
}  // namespace cobaltine::cli
