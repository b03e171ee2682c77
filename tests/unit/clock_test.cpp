#include "services/clock.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace cobaltine {
namespace {

TEST(VirtualClock, TimeOfDayWrapsAtMidnight) {
    VirtualClock clock(86399.5);
    EXPECT_DOUBLE_EQ(clock.time_of_day(), 86399.5);
    clock.advance(std::chrono::seconds(1));
    EXPECT_NEAR(clock.time_of_day(), 0.5, 1e-9);
}

TEST(VirtualClock, SleepUntilMovesTimeOnlyForward) {
    VirtualClock clock;
    clock.sleep_until(Instant{std::chrono::milliseconds(300)});
    clock.sleep_until(Instant{std::chrono::milliseconds(100)});
    EXPECT_EQ(clock.now(), Instant{std::chrono::milliseconds(300)});
}

TEST(SteadyClock, SleepUntilNeverReturnsEarly) {
    SteadyClock clock;
    const Instant deadline = clock.now() + std::chrono::milliseconds(2);
    clock.sleep_until(deadline);
    EXPECT_GE(clock.now(), deadline);
    clock.sleep_until(deadline - std::chrono::seconds(1));  // a past deadline returns at once
}

TEST(SteadyClock, TimeOfDayIsInHundredthsWithinTheDay) {
    const double t = SteadyClock().time_of_day();
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 86400.0);
    EXPECT_NEAR(t * 100, std::round(t * 100), 1e-6);
}

}  // namespace
}  // namespace cobaltine
