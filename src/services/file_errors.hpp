#pragma once
// A failing system call on a file, told in the failure texts the program reports.
#include <string>

#include "services/failure.hpp"

namespace cobaltine {

const char* file_failure_text(int error_number);
FailureKind file_failure_kind(int error_number);

// Throws the Failure for errno value error_number at the given place.
[[noreturn]] void fail_file(int error_number, std::string place);

}  // namespace cobaltine
