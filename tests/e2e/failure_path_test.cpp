// The failure path of the real program for a failure that is no service's: the built-in
// box cannot store a written byte in its image file (a file size limit stands in for a full
// disk). The program shows the failure report, closes its channels and restores the terminal.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "support/e2e_harness.hpp"
#include "support/program_under_test.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

TEST(FailurePath, ABoxImageThatCannotBeWrittenEndsWithTheFailureReport) {
    TempDir dir("cobaltine-failure");
    std::string buffer(256, '\0');
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i);
    dir.write("_BUFFER.$$$", buffer);
    // The image has its full size already: no write before the limit grows a file.
    dir.write("chip.bin", std::string(256, '\xFF'));
    const std::string com1 = "sim:timing=fast,chip=24c02,image=" + dir.file("chip.bin");
    PtySession s(cobaltine_in(dir.str(), com1));
    ASSERT_TRUE(s.wait_until("the menu", at_menu));

    // Writes at offset 100 and beyond fail with EFBIG; the buffer is only read.
    const rlimit limit{.rlim_cur = 100, .rlim_max = RLIM_INFINITY};
    ASSERT_EQ(::prlimit(s.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    s.send("P\r");
    ASSERT_TRUE(s.wait_until("the failure report", [](const PtySession& p) {
        return p.contains("Device I/O error in module COBALTIN at image: cannot write") &&
               p.contains("Hit any key to return to system");
    }));
    s.send(" ");
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    EXPECT_FALSE(s.alternate_screen());
    EXPECT_EQ(dir.read("chip.bin").substr(0, 100), buffer.substr(0, 100));  // written up to the limit
    EXPECT_EQ(dir.read("_BUFFER.$$$"), buffer);
}

}  // namespace
}  // namespace cobaltine::e2e
