#pragma once
// The tone queue. A tone request waits only for the tones before it, then starts its own
// and returns at once. Audible tones go to a ToneOutput; silent ones only take time.
#include <functional>
#include <vector>

#include "services/clock.hpp"

namespace cobaltine {

class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    virtual void start_tone(int frequency, Duration length) = 0;  // frequency > 0
    virtual void silence() = 0;
};

class Speaker {
public:
    Speaker(Clock& clock, ToneOutput& output) : clock_(clock), output_(output) {}

    // f: 0 (silent) or 37..32767; d: 0..65535 ticks. Else "Illegal function call".
    void tone(int frequency, int ticks);
    void beep() { tone(900, 5); }        // Beep
    void short_tone() { tone(900, 2); }  // end of Clear buffer
    void retry_pause() { tone(0, 10); }  // RetryPause
    void click();                        // printed code 7, line entry's refusal

    Instant busy_until() const { return busy_until_; }

    // Runs before a request waits for the tones ahead of it: the program refreshes the screen
    // there, so that what it drew just before (a report, a counter) shows during the wait.
    void on_wait(std::function<void()> hook) { on_wait_ = std::move(hook); }

private:
    Clock& clock_;
    ToneOutput& output_;
    Instant busy_until_{0};
    std::function<void()> on_wait_;
};

// Records every tone with its virtual start time; the rig's output.
class ToneRecorder final : public ToneOutput {
public:
    struct Tone {
        int frequency;
        Duration length;
    };
    void start_tone(int frequency, Duration length) override { tones.push_back({frequency, length}); }
    void silence() override {}
    std::vector<Tone> tones;
};

}  // namespace cobaltine
