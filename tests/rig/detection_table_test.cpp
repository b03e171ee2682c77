// cobaltine detect over every transport that runs in process, each type, contents and variant
// of the detection table: never a wrong type, the write test names it, no chip changes.
#include <gtest/gtest.h>

#include "support/cli_run.hpp"
#include "support/detection_table.hpp"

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
