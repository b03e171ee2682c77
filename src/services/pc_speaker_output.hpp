#pragma once
// Tones on the PC speaker through the kernel's input event device (EV_SND / SND_TONE).
// The kernel sounds a tone until told otherwise, so a background thread stops each one
// when its length has run out: it sleeps on a condition variable until that deadline.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "services/descriptor.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

class PcSpeakerOutput final : public ToneOutput {
public:
    // The speaker's event device when one is writable (found by path), else nullptr.
    static std::unique_ptr<PcSpeakerOutput> open_default();
    static std::unique_ptr<PcSpeakerOutput> open_device(const std::string& path);
    // Takes over a descriptor that accepts input events as they are (tests give a pipe).
    static std::unique_ptr<PcSpeakerOutput> adopt(int fd) {
        return std::unique_ptr<PcSpeakerOutput>(new PcSpeakerOutput(fd));
    }

    ~PcSpeakerOutput() override;
    PcSpeakerOutput(const PcSpeakerOutput&) = delete;
    PcSpeakerOutput& operator=(const PcSpeakerOutput&) = delete;

    void start_tone(int frequency, Duration length) override;
    void silence() override;

private:
    explicit PcSpeakerOutput(int fd);
    void write_tone(int frequency);  // 0 stops; called with mutex_ held
    void stop_when_due();

    Descriptor fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::chrono::steady_clock::time_point> stop_at_;
    bool quitting_ = false;
    std::thread stopper_;
};

}  // namespace cobaltine
