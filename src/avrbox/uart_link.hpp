#pragma once
// The firmware's UART seen from the PC's end of the line, at 9600 baud 8N1: a byte from the
// PC goes into the UART when its start bit would be on the wire, one byte time after the one
// before at the earliest; a byte from the firmware is reported with the cycle at which its
// stop bit has arrived at the PC.
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "avrbox/simavr.hpp"
#include "avrbox/simulated_avr.hpp"

namespace cobaltine::avrbox {

// 10 bits at 9600 baud, rounded up so that bytes never come closer than the UART takes them.
inline constexpr Cycle byte_cycles = (cpu_frequency * 10ull + 9599) / 9600;

class UartLink {
public:
    using Output = std::function<void(std::uint8_t byte, Cycle arrived)>;

    UartLink(SimulatedAvr& avr, Output output);
    UartLink(const UartLink&) = delete;
    UartLink& operator=(const UartLink&) = delete;

    // A byte that the PC handed to the line at cycle sent; returns the cycle at which the
    // UART has it whole.
    Cycle send(std::uint8_t byte, Cycle sent);
    // Bytes from the PC still on their way into the UART.
    bool sending() const { return !queue_.empty(); }

private:
    static avr_cycle_count_t deliver(avr_t* avr, avr_cycle_count_t when, void* param);
    static void on_output(struct avr_irq_t* irq, std::uint32_t value, void* param);

    SimulatedAvr& avr_;
    Output output_;
    struct avr_irq_t* input_irq_;
    std::deque<std::pair<Cycle, std::uint8_t>> queue_;  // start-bit cycle, byte
    Cycle last_start_ = 0;
    bool first_ = true;
};

}  // namespace cobaltine::avrbox
