// The one error path: whatever ends the program below main ends it with its report, every
// channel closed and the exit status.
#include "main/ending.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "services/exit_status.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

struct EndingCase {
    const char* name;
    std::function<void()> program;
    int status;
    const char* report;  // the report's first line, "" for none
};

TEST(Ending, EveryFailureBelowMainEndsWithTheReportAndTheChannelsClosed) {
    const EndingCase cases[] = {
        {"the menu's Q", [] {}, exit_done, ""},
        {"a failing service", [] { fail(FailureKind::file, "Disk full", "close of channel 3"); }, exit_failed,
         "Disk full in module COBALTIN at close of channel 3"},
        {"the built-in box's image", [] { throw std::runtime_error("image: cannot write 'chip.bin'"); }, exit_failed,
         "Device I/O error in module COBALTIN at image: cannot write 'chip.bin'"},
        {"memory", [] { throw std::bad_alloc(); }, exit_failed, "Out of memory in module COBALTIN"},
        {"any other exception", [] { throw std::out_of_range("device type"); }, exit_failed,
         "Device I/O error in module COBALTIN at device type"},
        {"Ctrl+C at line entry", [] { throw BreakRequest(); }, exit_interrupted, "*Break*"},
        {"SIGTERM", [] { throw Terminated(15); }, exit_status_of_signal(15), ""},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start_up();
        ASSERT_TRUE(rig.channels->serial_open());
        rig.channels->open_output(buffer_channel, "out.bin");
        rig.channels->write(buffer_channel, "abc");
        rig.terminal.push_key_on_wait(" ");  // for the report's key, typed only once it waits

        EXPECT_EQ(RunToTheEnd(rig.console, *rig.channels, c.program), c.status);

        EXPECT_FALSE(rig.channels->serial_open());
        EXPECT_FALSE(rig.channels->is_open(buffer_channel));
        EXPECT_EQ(rig.read_file("out.bin"), "abc");  // closed, not abandoned
        const bool reported = rig.screen_text().find("Hit any key to return to system") != std::string::npos;
        EXPECT_EQ(reported, *c.report != '\0');
        if (reported) {
            EXPECT_NE(rig.screen_text().find(c.report), std::string::npos) << rig.screen_text();
            EXPECT_EQ(rig.terminal.keys_left(), 0u);  // the report waited for its key
        }
    }
}

TEST(Ending, FailingAgainWhileReportingStillClosesTheChannels) {
    Rig rig;
    rig.start_up();
    // No key is scripted: the report's key wait throws, as a second failure would.
    EXPECT_EQ(RunToTheEnd(rig.console, *rig.channels, [] { throw std::bad_alloc(); }), 1);
    EXPECT_FALSE(rig.channels->serial_open());
}

}  // namespace
}  // namespace cobaltine::testing
