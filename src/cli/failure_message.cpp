#include "cli/failure_message.hpp"

namespace cobaltine::cli {

std::string failure_message(const Failure& failure) {
    const std::string what = failure.kind() == FailureKind::in_use ? "in use by another program" : failure.text();
    return failure.place().empty() ? what : what + " (" + failure.place() + ")";
}

}  // namespace cobaltine::cli
