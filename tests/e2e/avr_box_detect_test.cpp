// cobaltine detect with its write test, the real program against the firmware in simulation
// and against the emulator, on the types past 24C256 (wide mode, a select per 64 KB block) and
// a 24C16: the same report, the same bytes read and written, the chips as they were.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../firmware/firmware_text.h"
#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/patterns.hpp"
#include "support/program_under_test.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "sim:absent"},
                                                                {"COBALTINE_COM2", "none"}};

TEST(AvrBoxDetect, TheFirmwareAnswersTheWriteTestAsTheEmulator) {
    if (!avr_box_available()) GTEST_SKIP() << "no cobaltine-avr-box in this build";
    struct Case {
        const char* chip;
        std::size_t size;
        const char* type;
    };
    const Case cases[] = {{"24c16", 2048, "24C16"},
                          {"24c512", 65536, "24C512"},
                          {"24cm01", 131072, "24CM01"},
                          {"24cm02", 262144, "24CM02"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        TempDir dir;
        // Its upper half a copy of the lower, so that only the write test tells the size.
        std::string image = random_bytes(c.size / 2, 11);
        image += image;
        dir.write("emulator.bin", image);
        dir.write("avr.bin", image);
        std::vector<nlohmann::json> reports;
        {
            BoxServerProcess emulator(std::string("timing=fast,fast,version=") + COBALTINE_FIRMWARE_TEXT +
                                      ",chip=" + c.chip + ",image=" + dir.file("emulator.bin"));
            BoxServerProcess avr(avr_box(),
                                 std::string("timing=fast,chip=") + c.chip + ",image=" + dir.file("avr.bin"));
            for (const BoxServerProcess* box : {&emulator, &avr}) {
                const CommandOutcome run =
                    run_command(e2e::bin_path("cobaltine"),
                                {"detect", "--write-test", "--json", "-p", box->slave_path()}, no_ports);
                EXPECT_EQ(run.status, 0) << run.out << run.err;
                auto report = nlohmann::json::parse(run.out);
                report.erase("port");
                reports.push_back(report);
            }
        }
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0]["type"], c.type) << reports[0].dump(2);
        EXPECT_EQ(reports[1], reports[0]);
        EXPECT_EQ(dir.read("emulator.bin"), image);
        EXPECT_EQ(dir.read("avr.bin"), image);
    }
}

}  // namespace
}  // namespace cobaltine::testing
