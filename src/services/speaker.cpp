#include "services/speaker.hpp"

#include "services/failure.hpp"

namespace cobaltine {

namespace {

constexpr int click_frequency = 1200;
constexpr Duration click_length = std::chrono::milliseconds(40);

}  // namespace

void Speaker::tone(int frequency, int ticks) {
    if (ticks < 0 || ticks >= 65536) fail(FailureKind::range, failure_text::illegal_function_call, "tone duration");
    if (ticks == 0) {
        // Silences what is sounding; the queue behind it is empty from now on.
        output_.silence();
        if (busy_until_ > clock_.now()) busy_until_ = clock_.now();
        return;
    }
    if (frequency != 0 && (frequency < 37 || frequency > 32767))
        fail(FailureKind::range, failure_text::illegal_function_call, "tone frequency");

    // Only the tones before this one are waited for; this one sounds while the program goes on.
    if (busy_until_ > clock_.now() && on_wait_) on_wait_();
    clock_.sleep_until(busy_until_);
    const Duration length = ticks * clock_tick;
    if (frequency != 0) output_.start_tone(frequency, length);
    busy_until_ = clock_.now() + length;
}

void Speaker::click() {
    // Feedback at once, not queued behind a Beep.
    output_.start_tone(click_frequency, click_length);
}

}  // namespace cobaltine
