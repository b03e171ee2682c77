#include "uart.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

namespace uart {

namespace {

constexpr uint32_t baud = 9600;
constexpr uint16_t baud_divisor = static_cast<uint16_t>((F_CPU + 8 * baud) / (16 * baud) - 1);  // 103: 0.2 % off

// Sizes are powers of two so that an index wraps with a mask. A command is at most four
// bytes and the PC waits for each answer, so neither ring fills in normal use.
constexpr uint8_t ring_size = 32;
constexpr uint8_t ring_mask = ring_size - 1;

struct Ring {
    uint8_t bytes[ring_size];
    volatile uint8_t head;  // written by the producer
    volatile uint8_t tail;  // written by the consumer
    bool empty() const { return head == tail; }
    bool full() const { return static_cast<uint8_t>(head - tail) == ring_size; }
    void push(uint8_t byte) {
        bytes[head & ring_mask] = byte;
        head = static_cast<uint8_t>(head + 1);
    }
    uint8_t pop() {
        const uint8_t byte = bytes[tail & ring_mask];
        tail = static_cast<uint8_t>(tail + 1);
        return byte;
    }
};

Ring received;
Ring to_send;

// Sleeps until an interrupt, unless the condition already holds. Interrupts are off while
// the condition is tested; sei takes effect only after the next instruction, so an interrupt
// that arrives between the test and the sleep still wakes the processor.
template <class Condition>
void sleep_until(Condition done) {
    cli();
    while (!done()) {
        sleep_enable();
        sei();
        sleep_cpu();
        sleep_disable();
        cli();
    }
    sei();
}

}  // namespace

void init() {
    UBRR0H = static_cast<uint8_t>(baud_divisor >> 8);
    UBRR0L = static_cast<uint8_t>(baud_divisor);
    UCSR0A = 0;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);  // 8 data bits, no parity, 1 stop bit
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
    set_sleep_mode(SLEEP_MODE_IDLE);  // the UART keeps its clock in idle sleep
}

uint8_t get() {
    sleep_until([] { return !received.empty(); });
    return received.pop();
}

void put(uint8_t byte) {
    sleep_until([] { return !to_send.full(); });
    to_send.push(byte);
    UCSR0B |= _BV(UDRIE0);
}

}  // namespace uart

ISR(USART_RX_vect) {
    const uint8_t byte = UDR0;
    if (!uart::received.full()) uart::received.push(byte);
}

ISR(USART_UDRE_vect) {
    if (uart::to_send.empty()) {
        UCSR0B &= static_cast<uint8_t>(~_BV(UDRIE0));
        return;
    }
    UDR0 = uart::to_send.pop();
}
