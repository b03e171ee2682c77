// cobaltine detect over every transport that runs in process, each type, contents and variant
// of the detection table: never a wrong type, the write test names it, no chip changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cli_run.hpp"
#include "support/detection_table.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

DetectRun through(const std::string& place) {
    return [place](const std::string& chip, const std::string& image, bool write_test) {
        std::vector<std::string> arguments{"detect", "--json", "--port", place + chip + ",image=" + image};
        if (write_test) arguments.emplace_back("--write-test");
        return nlohmann::json::parse(run_cli(arguments).out);
    };
}

struct Transport {
    const char* name;
    const char* place;  // the port mapping before the chip's options
};

class DetectionTable : public ::testing::TestWithParam<Transport> {};

TEST_P(DetectionTable, NoWrongTypeAndEveryChipAsItWas) {
    const DetectionCounts counts = run_detection_table(GetParam().name, through(GetParam().place));
    EXPECT_EQ(counts.wrong, 0);
    EXPECT_EQ(counts.changed, 0);
}

// An SMBus-only adapter sends one address byte only: its answer names only the types with one
// that could be the chip, and leaves every type with two untold, in words, never as a type
// told; its advice names the WP pin only where a write did not take.
TEST(SmbusOnlyDetection, NamesOnlyWhatItCanTellAndLeavesTheRestUntold) {
    const auto strings = [](const nlohmann::json& list) { return list.get<std::vector<std::string>>(); };
    const std::vector<std::string> one_byte{"24C00", "24C01", "24C02", "24C04", "24C08", "24C16"};
    const auto takes_one_byte = [&one_byte](const std::string& type) {
        return std::find(one_byte.begin(), one_byte.end(), type) != one_byte.end();
    };
    for (const DetectionCase& c : detection_cases()) {
        SCOPED_TRACE(c.type + ", " + c.contents);
        const bool two_bytes = !takes_one_byte(c.type);
        TempDir dir("cobaltine-detect-smbus");
        dir.write("chip.bin", c.image);
        for (const bool write_test : {false, true}) {
            SCOPED_TRACE(write_test ? "write test" : "reading");
            std::vector<std::string> arguments{"detect", "--json", "--port",
                                               "i2c:model,smbus," + c.chip + ",image=" + dir.file("chip.bin")};
            if (write_test) arguments.emplace_back("--write-test");
            const nlohmann::json d = nlohmann::json::parse(run_cli(arguments).out);
            const std::vector<std::string> told = strings(d["candidates"]);
            const std::vector<std::string> untold =
                d.contains("untold") ? strings(d["untold"]) : std::vector<std::string>{};
            for (const std::string& t : told) EXPECT_TRUE(takes_one_byte(t)) << t << " has two address bytes";
            for (const std::string& t : untold) EXPECT_FALSE(takes_one_byte(t)) << t << " has one address byte";
            const auto& where = two_bytes ? untold : told;
            EXPECT_NE(std::find(where.begin(), where.end(), c.type), where.end()) << d.dump(2);
            const std::string advice = d["advice"].is_string() ? d["advice"].get<std::string>() : "";
            EXPECT_EQ(advice.find("(SMBus only)") != std::string::npos, !untold.empty()) << advice;
            if (!untold.empty()) {
                EXPECT_TRUE(d["type"].is_null());
                EXPECT_EQ(d["status"], 1);
            }
            if (!two_bytes && !c.write_protected) {
                EXPECT_EQ(advice.find("WP pin"), std::string::npos) << advice;
            }
            EXPECT_EQ(dir.read("chip.bin"), c.image) << "detection changed the chip";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, DetectionTable,
                         ::testing::Values(Transport{"plain box", "sim:timing=fast,"},
                                           Transport{"fast box", "sim:timing=fast,fast,"},
                                           Transport{"Linux I2C model", "i2c:model,"},
                                           Transport{"CH341A model", "ch341a:model,"}),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace cobaltine::testing
