#include "avrbox/uart_link.hpp"

#include <algorithm>
#include <stdexcept>

#include "avrbox/simavr.hpp"

namespace cobaltine::avrbox {

namespace {

constexpr char uart_name = '0';

}  // namespace

UartLink::UartLink(SimulatedAvr& avr, Output output) : avr_(avr), output_(std::move(output)) {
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

Cycle UartLink::send(std::uint8_t byte, Cycle sent) {
    Cycle start = std::max(sent, avr_.cycle() + 1);
    if (!first_) start = std::max(start, last_start_ + byte_cycles);
    first_ = false;
    last_start_ = start;
    const bool was_empty = queue_.empty();
    queue_.emplace_back(start, byte);
    if (was_empty) avr_cycle_timer_register(avr_.avr(), start - avr_.cycle(), deliver, this);
    return start + byte_cycles;
}

// simavr's UART raises its receive flag one byte time after a byte goes in, which is when
// the stop bit is in.
avr_cycle_count_t UartLink::deliver(avr_t*, avr_cycle_count_t when, void* param) {
    auto* link = static_cast<UartLink*>(param);
    while (!link->queue_.empty() && link->queue_.front().first <= when) {
        avr_raise_irq(link->input_irq_, link->queue_.front().second);
        link->queue_.pop_front();
    }
    return link->queue_.empty() ? 0 : link->queue_.front().first;
}

void UartLink::on_output(struct avr_irq_t*, std::uint32_t value, void* param) {
    auto* link = static_cast<UartLink*>(param);
    if (link->output_) link->output_(static_cast<std::uint8_t>(value), link->avr_.cycle() + byte_cycles);
}

}  // namespace cobaltine::avrbox
