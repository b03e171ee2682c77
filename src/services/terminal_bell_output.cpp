#include "services/terminal_bell_output.hpp"

namespace cobaltine {

void TerminalBellOutput::start_tone(int /*frequency*/, Duration /*length*/) { terminal_.bell(); }

}  // namespace cobaltine
