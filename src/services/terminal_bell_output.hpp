#pragma once
// Tones as the terminal bell: every audible tone rings it once; its pitch and length are the
// terminal's own.
#include "services/speaker.hpp"
#include "services/terminal.hpp"

namespace cobaltine {

class TerminalBellOutput final : public ToneOutput {
public:
    explicit TerminalBellOutput(Terminal& terminal) : terminal_(terminal) {}
    void start_tone(int frequency, Duration length) override;
    void silence() override {}

private:
    Terminal& terminal_;
};

}  // namespace cobaltine
