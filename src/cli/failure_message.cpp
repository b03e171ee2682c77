#include "cli/failure_message.hpp"

namespace cobaltine::cli {

namespace {

constexpr std::string_view in_use_words = "in use by another program";

// The opening of a port that another program holds says so in its place already
// ("/dev/ttyUSB0: port in use by another program"): the words then stand once, after the
// device they name.
std::string in_use_message(std::string place) {
    if (const auto at = place.find("port " + std::string(in_use_words)); at != std::string::npos) place.erase(at, 5);
    if (place.find(in_use_words) != std::string::npos) return place;
    return place.empty() ? std::string(in_use_words) : std::string(in_use_words) + " (" + place + ")";
}

}  // namespace

std::string failure_message(const Failure& failure) {
    if (failure.kind() == FailureKind::in_use) return in_use_message(failure.place());
    return failure.place().empty() ? failure.text() : failure.text() + " (" + failure.place() + ")";
}

}  // namespace cobaltine::cli
