#pragma once
// The state folder of every program a test runs: a folder of the build's, never the home of
// whoever runs the tests (program and erase keep the chip's old contents there).
#include <string>

namespace cobaltine::testing {

inline constexpr const char* state_home_variable = "XDG_STATE_HOME";
inline std::string test_state_home() { return std::string(COBALTINE_BIN_DIR) + "/../test-state"; }

}  // namespace cobaltine::testing
