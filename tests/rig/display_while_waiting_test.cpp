// What the program drew shows while it waits: refreshes are coalesced, so before a long wait
// the screen is brought up to date. A slow answer lets it catch up; a fast one does not (that
// would undo the coalescing), and a tone request that has to wait refreshes before it waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link_basics.hpp"
#include "link/protocol.hpp"
#include "support/rig.hpp"

namespace cobaltine::testing {
namespace {

struct AnswerCase {
    const char* box;
    int answer;
    std::size_t refreshes;  // forced refreshes during the wait
};

TEST(DisplayWhileWaiting, OnlyASlowAnswerRefreshesTheScreenFirst) {
    const AnswerCase cases[] = {
        {"timing=fast", 'N', 0},
        {"timing=wire", 'N', 0},  // about 2 ms on the line
        {"silent", -1, 1},        // the whole 0.3 s
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.box);
        Rig rig({.com1 = std::string(c.box)});
        rig.start_up();
        const std::size_t before = rig.terminal.forced_refreshes();
        SendBytes(rig.session, "N");
        EXPECT_EQ(ReceiveByte(rig.session), c.answer);
        EXPECT_EQ(rig.terminal.forced_refreshes() - before, c.refreshes);
    }
}

TEST(DisplayWhileWaiting, AToneRequestRefreshesBeforeItWaitsAndOnlyThen) {
    VirtualClock clock;
    ToneRecorder tones;
    Speaker speaker(clock, tones);
    std::vector<Instant> hook_times;
    speaker.on_wait([&] { hook_times.push_back(clock.now()); });

    speaker.beep();  // nothing ahead of it: no wait
    EXPECT_TRUE(hook_times.empty());
    speaker.retry_pause();  // waits for the Beep
    ASSERT_EQ(hook_times.size(), 1u);
    EXPECT_EQ(hook_times[0], Instant{0});  // before the wait, not after it
    EXPECT_EQ(clock.now(), 5 * clock_tick);
    clock.advance(20 * clock_tick);  // the pause has run out meanwhile
    speaker.beep();
    EXPECT_EQ(hook_times.size(), 1u);
}

}  // namespace
}  // namespace cobaltine::testing
