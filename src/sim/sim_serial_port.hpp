#pragma once
// The serial port of the built-in box. Bytes sent go to the box engine at the clock's
// present time; its answers travel "in flight" until their time has come and then wait in
// a receive queue of the settings' size, as a UART's would. Every wait is a sleep of the
// clock until the next answer is due, so on the virtual clock answers come at their exact
// virtual time and nothing runs in real time.
//
// The port has a line rate (9600 at first; set_line_rate() takes the fast link's rates). It
// hands every byte to the box with that rate, and an answer sent at another rate than the
// one it listens at when the answer arrives is lost, as a framing error is.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "services/clock.hpp"
#include "services/serial_port.hpp"
#include "sim/box.hpp"

namespace cobaltine::sim {

class SimSerialPort;

// What the box and its open port share: the box, and the port its answers go to (none
// while the port is closed: answers on a dead line are lost).
struct SimLine {
    SimLine(const BoxOptions& options, Clock& line_clock);
    Clock& clock;
    SimSerialPort* port = nullptr;
    Box box;
};

class SimSerialPort final : public SerialPort {
public:
    SimSerialPort(std::shared_ptr<SimLine> line, const LinkSettings& settings);
    ~SimSerialPort() override;

    // An answer byte on its way, complete at the PC's end at `at`, sent at rate.
    void deliver(std::uint8_t byte, Instant at, std::uint32_t rate);

    void send(std::string_view bytes) override;
    std::size_t bytes_waiting() override;
    bool wait_for_byte(Instant deadline) override;
    std::string read_bytes(std::size_t n) override;
    // Waits on the clock until every byte sent has arrived at the box, then switches. 9600,
    // 250000, 500000 and 1000000 only.
    bool set_line_rate(std::uint32_t baud) override;
    void close() override;

private:
    struct InFlight {
        std::uint8_t byte;
        Instant at;
        std::uint32_t rate;
    };
    void take_arrived();
    void wait_for_ever();

    std::shared_ptr<SimLine> line_;
    std::size_t receive_capacity_;
    std::size_t transmit_capacity_;
    std::deque<InFlight> in_flight_;
    std::string received_;
    std::uint32_t rate_;
    bool overflow_ = false;
    bool closed_ = false;
};

}  // namespace cobaltine::sim
