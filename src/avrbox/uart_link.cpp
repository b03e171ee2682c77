#include "avrbox/uart_link.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "avrbox/simavr.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::avrbox {

namespace {

constexpr char uart_name = '0';

// The UART's registers (data-space addresses on the ATmega328P) and its double-speed bit.
constexpr avr_io_addr_t reg_ucsr0a = 0xC0;
constexpr avr_io_addr_t reg_ubrr0l = 0xC4;
constexpr avr_io_addr_t reg_ubrr0h = 0xC5;
constexpr std::uint8_t u2x0 = 0x02;

// Two ends at nominally one rate understand each other when they are this close (a UART
// samples the middle of each bit, so the limit of eight-bit frames is about 4 %).
bool same_rate(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t difference = a > b ? a - b : b - a;
    return difference * 100 <= std::max(a, b) * 3;
}

constexpr Cycle switch_guard = duration_to_cycles(std::chrono::milliseconds(wire::switch_guard_ms));

}  // namespace

UartLink::UartLink(SimulatedAvr& avr, Output to_pc, Output from_pc)
    : avr_(avr), to_pc_(std::move(to_pc)), from_pc_(std::move(from_pc)) {
    avr_t* core = avr_.avr();
    // With the poll-sleep flag simavr waits in real time whenever the firmware looks at an
    // empty receiver, which holds an answer back for about 200 ms.
    std::uint32_t flags = 0;
    avr_ioctl(core, AVR_IOCTL_UART_GET_FLAGS(uart_name), &flags);
    flags &= ~static_cast<std::uint32_t>(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
    avr_ioctl(core, AVR_IOCTL_UART_SET_FLAGS(uart_name), &flags);

    input_irq_ = avr_io_getirq(core, AVR_IOCTL_UART_GETIRQ(uart_name), UART_IRQ_INPUT);
    struct avr_irq_t* output_irq = avr_io_getirq(core, AVR_IOCTL_UART_GETIRQ(uart_name), UART_IRQ_OUTPUT);
    if (input_irq_ == nullptr || output_irq == nullptr) throw std::runtime_error("libsimavr has no UART 0");
    avr_irq_register_notify(output_irq, on_output, this);
}

std::uint32_t UartLink::uart_rate() const {
    const std::uint8_t* data = avr_.avr()->data;
    const std::uint32_t divisor = data[reg_ubrr0l] | ((std::uint32_t{data[reg_ubrr0h]} & 0x0F) << 8);
    const std::uint32_t cycles_per_bit = (divisor + 1) * ((data[reg_ucsr0a] & u2x0) != 0 ? 8 : 16);
    return cpu_frequency / cycles_per_bit;
}

void UartLink::send(std::uint8_t byte, Cycle sent, std::optional<std::uint32_t> pc_rate) {
    Cycle start = std::max({sent, avr_.cycle() + 1, next_start_});
    if (pc_rate && !same_rate(*pc_rate, uart_rate())) start = std::max(start, output_done_ + switch_guard);
    const Cycle length = byte_cycles_at(pc_rate.value_or(uart_rate()));
    next_start_ = start + length;
    const bool was_empty = queue_.empty();
    queue_.push_back({start, length, byte, pc_rate});
    if (was_empty) avr_cycle_timer_register(avr_.avr(), start - avr_.cycle(), deliver, this);
}

// simavr's UART raises its receive flag one byte time after a byte goes in, which is when
// the stop bit is in. Whether the UART understands the byte is settled by its rate when the
// start bit comes.
avr_cycle_count_t UartLink::deliver(avr_t*, avr_cycle_count_t when, void* param) {
    auto* link = static_cast<UartLink*>(param);
    while (!link->queue_.empty() && link->queue_.front().start <= when) {
        const InFlight& next = link->queue_.front();
        if (!next.rate || same_rate(*next.rate, link->uart_rate())) {
            avr_raise_irq(link->input_irq_, next.byte);
            if (link->from_pc_) link->from_pc_(next.byte, next.start + next.length);
        }
        link->queue_.pop_front();
    }
    return link->queue_.empty() ? 0 : link->queue_.front().start;
}

void UartLink::on_output(struct avr_irq_t*, std::uint32_t value, void* param) {
    auto* link = static_cast<UartLink*>(param);
    // A byte written while the one before still shifts out waits in UDR0 until that one's stop
    // bit: the line carries one byte at a time.
    link->output_done_ = std::max(link->avr_.cycle(), link->output_done_) + byte_cycles_at(link->uart_rate());
    if (link->to_pc_) link->to_pc_(static_cast<std::uint8_t>(value), link->output_done_);
}

}  // namespace cobaltine::avrbox
