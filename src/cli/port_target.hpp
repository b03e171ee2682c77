#pragma once
// One port of the command line with everything its work needs: the port's own map (its
// mapping stands as COM1 there, so the menu's probe, link and receive work unchanged on its
// registers, channels and link), a clock and a silent speaker for the retry pauses. No
// screen: nothing is drawn and no key is read.
#include <memory>
#include <optional>
#include <string>

#include "app/link_basics.hpp"
#include "app/port_map.hpp"
#include "cli/cli_context.hpp"
#include "link/target.hpp"
#include "services/channels.hpp"
#include "services/port_registers.hpp"
#include "services/serial_port.hpp"
#include "services/speaker.hpp"

namespace cobaltine::cli {

// Where "COM1" and "COM2" lead by the environment (as the menu maps them); any other name
// is a mapping of its own: a device path or sim:OPTIONS.
std::string mapping_of(const std::string& port, const EnvironmentLookup& environment);

class PortTarget {
public:
    // A bad sim: option throws a usage Failure naming the port.
    PortTarget(std::string port, const CliContext& context);
    ~PortTarget();
    PortTarget(const PortTarget&) = delete;
    PortTarget& operator=(const PortTarget&) = delete;

    const std::string& port() const { return port_; }
    const std::string& mapping() const { return mapping_; }
    Clock& clock() { return *clock_; }
    Speaker& speaker() { return *speaker_; }
    SerialPort& link();  // the open link
    Target resolved();   // what the open link leads to
    std::uint32_t fast_line_rate() const { return map_->fast_line_rate(1); }
    bool direct_adapter() const { return map_->adapter(1) != nullptr; }

    PortProbe probe();  // the menu's probe
    void open_link();   // throws Failure as the menu's opening does
    bool link_open() const;
    int receive();                      // the menu's ReceiveByte: 0..255, or no_answer after 0.3 s
    void send(std::string_view bytes);  // as they are
    void send(std::uint8_t byte) { send(std::string_view(reinterpret_cast<const char*>(&byte), 1)); }
    void close();  // idempotent; a failure on the way out is dropped

private:
    class NoTone;

    std::string port_;
    std::string mapping_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<PortMap> map_;
    std::unique_ptr<NoTone> tone_;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<Channels> channels_;
    std::unique_ptr<EmulatedIoPorts> io_;
};

}  // namespace cobaltine::cli
