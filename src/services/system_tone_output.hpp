#pragma once
// The program's tone output: the PC speaker when its event device is writable, else the
// terminal bell.
#include <memory>

#include "services/pc_speaker_output.hpp"
#include "services/terminal_bell_output.hpp"

namespace cobaltine {

class SystemToneOutput final : public ToneOutput {
public:
    explicit SystemToneOutput(Terminal& terminal) : speaker_(PcSpeakerOutput::open_default()), bell_(terminal) {}

    void start_tone(int frequency, Duration length) override { active().start_tone(frequency, length); }
    void silence() override { active().silence(); }

private:
    ToneOutput& active() { return speaker_ ? static_cast<ToneOutput&>(*speaker_) : bell_; }

    std::unique_ptr<PcSpeakerOutput> speaker_;
    TerminalBellOutput bell_;
};

}  // namespace cobaltine
