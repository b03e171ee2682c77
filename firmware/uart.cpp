#include "uart.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <util/atomic.h>

#include "tick.h"
#include "wait_bound.h"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace uart {

namespace {

namespace wire = cobaltine::wire;

constexpr uint32_t plain_baud = wire::plain_line_rate;
constexpr uint16_t plain_divisor =
    static_cast<uint16_t>((F_CPU + 8 * plain_baud) / (16 * plain_baud) - 1);  // 103: 0.2 % off

// With double speed a bit is eight processor cycles times (divisor + 1): exact for these.
constexpr uint16_t double_speed_divisor(uint32_t baud) { return static_cast<uint16_t>(F_CPU / (8 * baud) - 1); }
constexpr bool exact_at_double_speed(uint32_t baud) { return F_CPU / (8 * (double_speed_divisor(baud) + 1UL)) == baud; }
static_assert(exact_at_double_speed(wire::fast_rate_250k) && exact_at_double_speed(wire::fast_rate_500k) &&
                  exact_at_double_speed(wire::fast_rate_1m),
              "double speed gives every fast rate exactly");

// flush() waits for the last stop bit at most two byte times (ten bits each) at the plain rate.
constexpr uint16_t flush_limit = wait_bound::counts_of_us(2UL * 10 * 1000000UL / plain_baud);

// One-byte indices while they suffice. Past 128 bytes a ring needs two-byte ones, which the
// main loop reads and writes only with interrupts off: the processor moves 16 bits in two steps.
template <bool small>
struct IndexType {
    typedef uint8_t type;
};
template <>
struct IndexType<false> {
    typedef uint16_t type;
};

// Sizes are powers of two so that an index wraps with a mask.
template <uint16_t size>
struct Ring {
    static_assert((size & (size - 1)) == 0, "a ring's size is a power of two");
    typedef typename IndexType<(size <= 128)>::type Index;
    static constexpr Index mask = size - 1;
    uint8_t bytes[size];
    volatile Index head;  // written by the producer
    volatile Index tail;  // written by the consumer
    bool empty() const { return head == tail; }
    bool full() const { return static_cast<Index>(head - tail) == size; }
    void push(uint8_t byte) {
        bytes[head & mask] = byte;
        head = static_cast<Index>(head + 1);
    }
    uint8_t pop() {
        const uint8_t byte = bytes[tail & mask];
        tail = static_cast<Index>(tail + 1);
        return byte;
    }
};

constexpr uint16_t power_of_two_from(uint16_t least, uint16_t size = 1) {
    return size >= least ? size : power_of_two_from(least, static_cast<uint16_t>(size * 2));
}

// The PC sends the next frame while the box still carries out the one before, so the ring
// holds every frame that may wait behind the one in hand, each as long as the longest; the
// frame in hand was taken out of it byte by byte as it came. Answers stream out as they come
// off the bus and leave from their queue while the box takes the next frame: the queue only
// smooths them.
Ring<power_of_two_from((wire::frames_in_flight - 1) * wire::max_frame_length)> received;
Ring<32> to_send;

}  // namespace

// Interrupts off, for a ring's two-byte indices.
bool take(uint8_t& byte) {
    bool taken = false;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        taken = !received.empty();
        if (taken) byte = received.pop();
    }
    return taken;
}

namespace {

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

// The transmitter interrupt is on while bytes wait or one is in the data register.
bool sending() { return !to_send.empty() || (UCSR0B & _BV(UDRIE0)) != 0; }

void set_divisor(bool double_speed, uint16_t divisor) {
    // The double-speed bit first: the rate is taken when the divisor's low byte is written.
    UCSR0A = double_speed ? _BV(U2X0) : 0;
    UBRR0H = static_cast<uint8_t>(divisor >> 8);
    UBRR0L = static_cast<uint8_t>(divisor);
}

}  // namespace

void init() {
    set_divisor(false, plain_divisor);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);  // 8 data bits, no parity, 1 stop bit
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
    set_sleep_mode(SLEEP_MODE_IDLE);  // the UART keeps its clock in idle sleep
}

uint8_t get() {
    uint8_t byte = 0;
    sleep_until([&] { return take(byte); });
    return byte;
}

bool get_within(uint8_t& byte, uint16_t since, uint16_t ms) {
    bool taken = false;
    sleep_until([&] { return (taken = take(byte)) || tick::passed(since, ms); });
    return taken;
}

void put(uint8_t byte) {
    sleep_until([] { return !to_send.full(); });
    cli();
    // With nothing queued and the data register empty, the byte goes straight in: a reply
    // that comes off the bus slower than the line carries it then costs no interrupt at all.
    // TXC0 is cleared after the load, as the interrupt does it.
    if (to_send.empty() && (UCSR0A & _BV(UDRE0)) != 0) {
        UDR0 = byte;
        UCSR0A = static_cast<uint8_t>((UCSR0A & _BV(U2X0)) | _BV(TXC0));
    } else {
        to_send.push(byte);
        UCSR0B |= _BV(UDRIE0);
    }
    sei();
}

void flush() {
    sleep_until([] { return !sending(); });
    // The last byte is in the shift register: its end sets TXC0, which the interrupt cleared
    // when that byte went into UDR0. Bounded in case the flag never comes.
    wait_bound::wait_until([] { return (UCSR0A & _BV(TXC0)) != 0; }, flush_limit);
}

void set_rate(uint32_t baud) {
    flush();
    if (baud == plain_baud) set_divisor(false, plain_divisor);
    else set_divisor(true, double_speed_divisor(baud));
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
    // UDR0 first, then TXC0 cleared (written with one; U2X0 keeps its value, the rest is
    // written zero). TXC0 is set when a frame has left the shift register and no new data is
    // in UDR0 (ATmega328P datasheet, USART0: the Transmit Complete flag). Cleared before the
    // load, the byte in the shift register could end in between and set it again while this
    // byte shifts: flush() would return a byte early and set_rate() change the divisor under
    // the last byte of an answer.
    UDR0 = uart::to_send.pop();
    UCSR0A = static_cast<uint8_t>((UCSR0A & _BV(U2X0)) | _BV(TXC0));
}
