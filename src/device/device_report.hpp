#pragma once
// The pieces of the device commands' reports that more than one command shows.
#include <string>

#include "device/passes.hpp"
#include "services/text.hpp"

namespace cobaltine {

struct Session;

// "Read:" and "Expected:" with the bytes in the form hex_text prints them.
inline std::string read_expected_text(const CheckFailure& failure) {
    return "Read:" + hex_text(failure.last_answer) + " Expected:" + hex_text(failure.expected);
}

// Every device command ends so: the Beep, then a key.
void EndDeviceCommand(Session& session);

}  // namespace cobaltine
