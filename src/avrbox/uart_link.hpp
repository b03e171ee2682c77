#pragma once
// The firmware's UART seen from the PC's end of the line, 8N1 at the rate the firmware set
// (UBRR0 and U2X0): a byte from the PC goes into the UART when its start bit would be on the
// wire, one byte time (at the PC's rate) after the one before at the earliest, and is lost
// when the PC sent it at another rate than the UART listens at when its start bit comes; a
// byte from the firmware is reported with the cycle at which its stop bit has arrived at the
// PC. A PC that answers a byte by changing its rate (the fast link's switch) sends its
// next byte no earlier than the switch guard after that byte arrived, even when the box
// runs ahead of the PC's clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "avrbox/simavr.hpp"
#include "avrbox/simulated_avr.hpp"

namespace cobaltine::avrbox {

// Ten bits at the rate, rounded up so that bytes never come closer than a UART takes them.
constexpr Cycle byte_cycles_at(std::uint32_t baud) { return (cpu_frequency * 10ull + baud - 1) / baud; }

class UartLink {
public:
    using Output = std::function<void(std::uint8_t byte, Cycle arrived)>;

    // to_pc: the firmware's bytes; from_pc: the PC's bytes that the UART took, with the cycle
    // at which each is whole in it.
    UartLink(SimulatedAvr& avr, Output to_pc, Output from_pc);
    UartLink(const UartLink&) = delete;
    UartLink& operator=(const UartLink&) = delete;

    // A byte that the PC handed to the line at cycle sent, at pc_rate (nothing: unknown, taken
    // as the UART's).
    void send(std::uint8_t byte, Cycle sent, std::optional<std::uint32_t> pc_rate);
    // Bytes from the PC still on their way into the UART, or a byte of the firmware's still on
    // its way out.
    bool sending() const { return !queue_.empty(); }
    bool transmitting() const { return avr_.cycle() < output_done_; }
    // The rate the firmware set, in baud.
    std::uint32_t uart_rate() const;

private:
    struct InFlight {
        Cycle start;
        Cycle length;
        std::uint8_t byte;
        std::optional<std::uint32_t> rate;
    };
    static avr_cycle_count_t deliver(avr_t* avr, avr_cycle_count_t when, void* param);
    static void on_output(struct avr_irq_t* irq, std::uint32_t value, void* param);

    SimulatedAvr& avr_;
    Output to_pc_;
    Output from_pc_;
    struct avr_irq_t* input_irq_;
    std::deque<InFlight> queue_;
    Cycle next_start_ = 0;   // the earliest start bit of the PC's next byte
    Cycle output_done_ = 0;  // the stop bit of the firmware's last byte
};

}  // namespace cobaltine::avrbox
