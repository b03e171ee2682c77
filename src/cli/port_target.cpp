#include "cli/port_target.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/link_basics.hpp"
#include "services/failure.hpp"

namespace cobaltine::cli {

namespace {

constexpr const char* target_name = "COM1";  // every target is COM1 of its own map
constexpr int serial_channel = 1;            // the channels keep the link there

std::optional<int> com_number(const std::string& port) {
    std::string upper(port);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper == "COM1") return 1;
    if (upper == "COM2") return 2;
    return std::nullopt;
}

}  // namespace

// The retry pauses only take their time.
class PortTarget::NoTone final : public ToneOutput {
public:
    void start_tone(int, Duration) override {}
    void silence() override {}
};

std::string mapping_of(const std::string& port, const EnvironmentLookup& environment) {
    const std::optional<int> com = com_number(port);
    return com ? PortMap::mapping_in(environment, *com) : port;
}

PortTarget::PortTarget(std::string port, const CliContext& context)
    : port_(std::move(port)), mapping_(mapping_of(port_, context.environment)), clock_(context.make_clock()) {
    const std::string mapping = mapping_.empty() ? std::string("none") : mapping_;
    const EnvironmentLookup own = [mapping](const std::string& name) -> std::optional<std::string> {
        return name == "COBALTINE_COM1" ? mapping : std::string("none");
    };
    try {
        map_ = std::make_unique<PortMap>(own, *clock_);
    } catch (const Failure& bad) {
        if (bad.kind() != FailureKind::usage) throw;
        // The map names its variable; the user gave a port.
        std::string reason = bad.text();
        const std::string prefix = "COBALTINE_COM1=" + mapping + ": ";
        if (reason.starts_with(prefix)) reason = reason.substr(prefix.size());
        fail_usage("--port " + port_ + ": " + reason);
    }
    tone_ = std::make_unique<NoTone>();
    speaker_ = std::make_unique<Speaker>(*clock_, *tone_);
    channels_ = std::make_unique<Channels>(*map_);
    io_ = std::make_unique<EmulatedIoPorts>(*map_);
}

PortTarget::~PortTarget() { close(); }

PortProbe PortTarget::probe() { return ProbePort(*io_, target_name); }

void PortTarget::open_link() { OpenProgrammerLink(*channels_, target_name); }

Target PortTarget::resolved() { return ResolveTarget(map_.get(), 1, link()); }

SerialPort& PortTarget::link() { return channels_->serial(); }

int PortTarget::receive() { return ReceiveByte(link(), *clock_, {}); }

void PortTarget::send(std::string_view bytes) { link().send(bytes); }

bool PortTarget::link_open() const { return channels_->serial_open(); }

void PortTarget::close() {
    try {
        channels_->close(serial_channel);
    } catch (...) {
        // Closing drains the output under a time-out; what it cannot send is lost anyway.
    }
}

}  // namespace cobaltine::cli
