#include "services/pc_speaker_output.hpp"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

namespace cobaltine {
namespace {

// The events the speaker device would get, read from a pipe in their order.
int next_tone(int fd) {
    input_event event{};
    EXPECT_EQ(::read(fd, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    EXPECT_EQ(event.type, EV_SND);
    EXPECT_EQ(event.code, SND_TONE);
    return event.value;
}

TEST(PcSpeakerOutput, EachToneIsStoppedWhenItsLengthRunsOut) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        auto speaker = PcSpeakerOutput::adopt(fds[1]);
        speaker->start_tone(900, std::chrono::milliseconds(5));
        EXPECT_EQ(next_tone(fds[0]), 900);
        EXPECT_EQ(next_tone(fds[0]), 0);  // from the background thread
        speaker->start_tone(440, std::chrono::hours(1));
        speaker->silence();
        EXPECT_EQ(next_tone(fds[0]), 440);
        EXPECT_EQ(next_tone(fds[0]), 0);
    }
    EXPECT_EQ(next_tone(fds[0]), 0);  // going away leaves the speaker quiet
    input_event extra{};
    EXPECT_EQ(::read(fds[0], &extra, sizeof extra), 0);  // and nothing else was sent
    ::close(fds[0]);
}

}  // namespace
}  // namespace cobaltine
