#pragma once
// The simulated box put together from the box options: the firmware on its processor, the
// chip (with its image file and stuck cells) behind the TWI model, the UART line and the
// log. Time is the processor's cycle count; the server maps it onto the wall clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "avrbox/link_log.hpp"
#include "avrbox/simulated_avr.hpp"
#include "avrbox/twi_model.hpp"
#include "avrbox/uart_link.hpp"
#include "sim/box_options.hpp"
#include "sim/chip_image.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::avrbox {

class AvrBox {
public:
    using AnswerSink = std::function<void(std::uint8_t byte, Cycle arrived)>;
    // The log's time of a cycle.
    using LogTime = std::function<Duration(Cycle)>;

    // Throws a usage Failure for files the options name that cannot be opened, and
    // std::runtime_error when the firmware cannot be loaded.
    AvrBox(const sim::BoxOptions& options, const std::string& firmware, AnswerSink answers, LogTime log_time);

    // A byte that the PC handed to the line at cycle sent, at pc_rate (nothing: the rate
    // the firmware listens at).
    void receive(std::uint8_t byte, Cycle sent, std::optional<std::uint32_t> pc_rate);
    // Runs the firmware up to target, or until it waits for the PC with nothing under way.
    void run_until(Cycle target);
    // The firmware waits for the PC and nothing is under way: time may jump.
    bool idle() const { return avr_.idle() && !uart_->sending(); }
    // A byte on its way in either direction.
    bool line_busy() const { return uart_->sending() || uart_->transmitting(); }
    // The firmware slept through most of the last run: with the line quiet and a timer of its
    // own running, it waits for the PC under a time limit.
    bool mostly_asleep() const { return avr_.mostly_asleep(); }
    Cycle cycle() const { return avr_.cycle(); }
    // The line rate the firmware set.
    std::uint32_t uart_rate() const { return uart_->uart_rate(); }
    // The I2C clock of the firmware's last bus step, in Hz.
    std::uint32_t bus_clock() const { return twi_->bus_clock(); }

private:
    SimulatedAvr avr_;
    std::optional<sim::ChipImage> image_;
    std::optional<sim::ChipModel> chip_;
    LinkLog log_;
    LogTime log_time_;
    AnswerSink answers_;
    std::unique_ptr<TwiModel> twi_;
    std::unique_ptr<UartLink> uart_;
    bool settled_ = true;
};

}  // namespace cobaltine::avrbox
