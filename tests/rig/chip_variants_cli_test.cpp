// The makers' variants of a chip on every transport in process: a WP pin high of either kind
// (the data acknowledged and dropped, or not acknowledged at all) ends a program in the write
// error with "write-protected? (check the WP pin)", never "no chip answers", the chip as it
// was; a 10 ms write cycle is waited out.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/cli_run.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

TEST(ChipVariantsOnTheCommandLine, EitherKindIsNamedAsTheWpPinOnEveryTransport) {
    const char* places[] = {"sim:timing=fast,", "sim:timing=fast,fast,", "i2c:model,", "ch341a:model,"};
    const std::pair<const char*, std::size_t> types[] = {{"24c02", 256}, {"24c64", 8192}};
    for (const char* place : places) {
        for (const char* wp : {"wp=ack", "wp=nack"}) {
            for (const auto& [type, size] : types) {
                SCOPED_TRACE(std::string(place) + wp + " " + type);
                TempDir dir("cobaltine-wp");
                const std::string chip = random_bytes(size, 1);
                dir.write("chip.bin", chip);
                dir.write("file.bin", random_bytes(size, 2));
                const CliRun run =
                    run_cli({"program", "-q", "-t", type, "-p",
                             std::string(place) + "chip=" + type + "," + wp + ",image=" + dir.file("chip.bin"),
                             dir.file("file.bin")});
                const std::string said = run.out + run.err;
                EXPECT_EQ(run.status, 1) << said;
                EXPECT_NE(said.find("write-protected? (check the WP pin)"), std::string::npos) << said;
                EXPECT_EQ(said.find("no chip answers"), std::string::npos) << said;
                EXPECT_EQ(dir.read("chip.bin"), chip);
            }
        }
    }
}

TEST(ChipVariantsOnTheCommandLine, ATenMillisecondWriteCycleIsWaitedOut) {
    const char* places[] = {"sim:", "sim:fast,", "i2c:model,", "ch341a:model,"};  // the box's wire timing
    const std::pair<const char*, std::size_t> types[] = {{"24c02", 256}, {"24c64", 8192}};
    for (const char* place : places) {
        for (const auto& [type, size] : types) {
            SCOPED_TRACE(std::string(place) + type);
            TempDir dir("cobaltine-cycle");
            dir.write("chip.bin", std::string(size, '\xFF'));
            const std::string image = random_bytes(size, 3);
            dir.write("file.bin", image);
            const std::string port =
                std::string(place) + "chip=" + type + ",write_cycle=10,image=" + dir.file("chip.bin");
            const CliRun program = run_cli({"program", "-q", "-t", type, "-p", port, dir.file("file.bin")});
            EXPECT_EQ(program.status, 0) << program.out << program.err;
            EXPECT_EQ(dir.read("chip.bin"), image);
        }
    }
}

}  // namespace
}  // namespace cobaltine::testing
