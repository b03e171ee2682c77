#include "sim/sim_serial_port.hpp"

#include <poll.h>

#include <stdexcept>

#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/signals.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::sim {

namespace {
constexpr const char* read_place = "read serial port";
}

SimLine::SimLine(const BoxOptions& options, Clock& line_clock)
    : clock(line_clock), box(options, line_clock.now(), [this](std::uint8_t byte, Instant at, std::uint32_t rate) {
          if (port != nullptr) port->deliver(byte, at, rate);
      }) {}

SimSerialPort::SimSerialPort(std::shared_ptr<SimLine> line, const LinkSettings& settings)
    : line_(std::move(line)),
      receive_capacity_(settings.receive_queue),
      transmit_capacity_(settings.transmit_queue),
      rate_(wire::plain_line_rate) {
    line_->port = this;
}

SimSerialPort::~SimSerialPort() { close(); }

void SimSerialPort::deliver(std::uint8_t byte, Instant at, std::uint32_t rate) {
    in_flight_.push_back({byte, at, rate});
}

void SimSerialPort::send(std::string_view bytes) {
    if (closed_) return;
    Clock& clock = line_->clock;
    const BoxEngine& engine = line_->box.engine();
    // A full transmit queue holds the sender until the line has taken enough of it.
    const Duration queue_span = engine.byte_time_at(rate_) * static_cast<long>(transmit_capacity_);
    for (const char c : bytes) {
        if (engine.last_arrival() > clock.now() + queue_span) clock.sleep_until(engine.last_arrival() - queue_span);
        line_->box.receive(static_cast<std::uint8_t>(c), clock.now(), rate_);
    }
}

bool SimSerialPort::set_line_rate(std::uint32_t baud) {
    if (!wire::is_link_rate(baud)) return false;
    Clock& clock = line_->clock;
    const Instant sent = line_->box.engine().last_arrival();
    if (sent > clock.now()) clock.sleep_until(sent);
    // What arrived so far came in at the old rate.
    take_arrived();
    rate_ = baud;
    return true;
}

void SimSerialPort::take_arrived() {
    const Instant now = line_->clock.now();
    while (!in_flight_.empty() && in_flight_.front().at <= now) {
        const InFlight& answer = in_flight_.front();
        if (answer.rate != 0 && answer.rate != rate_) {
            // A framing error: nothing reaches the receive queue.
        } else if (received_.size() < receive_capacity_) {
            received_ += static_cast<char>(answer.byte);
        } else {
            overflow_ = true;
        }
        in_flight_.pop_front();
    }
}

std::size_t SimSerialPort::bytes_waiting() {
    take_arrived();
    return received_.size();
}

bool SimSerialPort::wait_for_byte(Instant deadline) {
    take_arrived();
    while (received_.empty()) {
        const bool answer_due = !in_flight_.empty() && in_flight_.front().at <= deadline;
        if (!answer_due && line_->clock.now() >= deadline) return false;
        line_->clock.sleep_until(answer_due ? in_flight_.front().at : deadline);
        take_arrived();
    }
    return true;
}

std::string SimSerialPort::read_bytes(std::size_t n) {
    take_arrived();
    if (overflow_) {
        overflow_ = false;
        fail(FailureKind::io, failure_text::buffer_overflow, read_place);
    }
    while (received_.size() < n) {
        if (in_flight_.empty()) wait_for_ever();
        else line_->clock.sleep_until(in_flight_.front().at);
        take_arrived();
    }
    std::string out = received_.substr(0, n);
    received_.erase(0, n);
    return out;
}

// Nothing more is on its way and the box speaks only when spoken to, so the read can never
// be satisfied. In real time that is a hang until a signal ends the program; in virtual
// time it is a mistake of the test, which had better fail than hang.
void SimSerialPort::wait_for_ever() {
    if (line_->clock.is_virtual()) throw std::logic_error("read_bytes waits for bytes the box will never send");
    while (true) {
        pollfd watch{termination_fd(), POLLIN, 0};
        ::poll(&watch, watch.fd >= 0 ? 1 : 0, -1);
        throw_if_terminated();
    }
}

void SimSerialPort::close() {
    if (closed_) return;
    closed_ = true;
    if (line_->port == this) line_->port = nullptr;
    in_flight_.clear();
    received_.clear();
}

}  // namespace cobaltine::sim
