#include "services/speaker.hpp"

#include <gtest/gtest.h>

#include "services/failure.hpp"

namespace cobaltine {
namespace {

struct SpeakerTest : ::testing::Test {
    VirtualClock clock;
    ToneRecorder recorder;
    Speaker speaker{clock, recorder};
};

TEST_F(SpeakerTest, ARequestWaitsOnlyForTheTonesBeforeIt) {
    speaker.retry_pause();
    EXPECT_EQ(clock.now(), Instant{0});
    speaker.retry_pause();
    EXPECT_EQ(clock.now(), 10 * clock_tick);  // about 0.55 s
    EXPECT_NEAR(std::chrono::duration<double>(clock.now()).count(), 0.55, 0.01);
    EXPECT_TRUE(recorder.tones.empty());  // silent tones only take time
}

TEST_F(SpeakerTest, AudibleTonesGoToTheOutputWithTheirLength) {
    speaker.beep();
    speaker.short_tone();
    ASSERT_EQ(recorder.tones.size(), 2u);
    EXPECT_EQ(recorder.tones[0].frequency, 900);
    EXPECT_EQ(recorder.tones[0].length, 5 * clock_tick);
    EXPECT_EQ(recorder.tones[1].length, 2 * clock_tick);
    EXPECT_EQ(clock.now(), 5 * clock_tick);
    EXPECT_EQ(speaker.busy_until(), 7 * clock_tick);
}

TEST_F(SpeakerTest, ATonePlaysWhileTheProgramGoesOn) {
    speaker.beep();
    clock.advance(10 * clock_tick);  // the program did other work meanwhile
    const Instant before = clock.now();
    speaker.beep();
    EXPECT_EQ(clock.now(), before);
}

TEST_F(SpeakerTest, ZeroDurationSilencesAndEmptiesTheQueue) {
    speaker.tone(900, 100);
    speaker.tone(900, 0);
    speaker.tone(900, 1);
    EXPECT_EQ(clock.now(), Instant{0});
}

TEST_F(SpeakerTest, ClickDoesNotWaitOnTheQueue) {
    speaker.retry_pause();
    speaker.click();
    EXPECT_EQ(clock.now(), Instant{0});
    EXPECT_EQ(recorder.tones.size(), 1u);
}

TEST_F(SpeakerTest, RangeChecks) {
    struct Case {
        int frequency, ticks;
        bool legal;
    };
    for (const Case& c :
         {Case{900, -1, false}, Case{900, 65536, false}, Case{1, 1, false}, Case{36, 1, false}, Case{32768, 1, false},
          Case{-5, 1, false}, Case{37, 1, true}, Case{32767, 1, true}, Case{0, 65535, true}, Case{5, 0, true}}) {
        VirtualClock c_clock;
        ToneRecorder c_recorder;
        Speaker s(c_clock, c_recorder);
        if (c.legal) {
            EXPECT_NO_THROW(s.tone(c.frequency, c.ticks)) << c.frequency << "/" << c.ticks;
            continue;
        }
        try {
            s.tone(c.frequency, c.ticks);
            ADD_FAILURE() << c.frequency << "/" << c.ticks << " accepted";
        } catch (const Failure& f) {
            EXPECT_STREQ(f.what(), "Illegal function call");
        }
    }
}

}  // namespace
}  // namespace cobaltine
