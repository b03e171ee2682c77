#pragma once
// The serial channel to the box, as the program uses it. Implemented over a termios device
// and by the in-process box emulator.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/clock.hpp"

namespace cobaltine {

struct LinkSettings;

struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Every byte is data. Waits for CTS/DSR under the settings' limits ("Device timeout").
    virtual void send(std::string_view bytes) = 0;
    // Never block, never fail.
    virtual std::size_t bytes_waiting() = 0;
    // Blocks (on the descriptor or the clock) until a byte is waiting or the deadline passes.
    virtual bool wait_for_byte(Instant deadline) = 0;
    // Takes n bytes, waiting without limit until they are there. Reports a receive problem
    // since the previous read ("Communication-buffer overflow", "Device I/O error").
    virtual std::string read_bytes(std::size_t n) = 0;
    // Waits as wait_for_byte() does, then takes every byte waiting at the moment the wait
    // ended, in one read (none when the deadline passed first). A port that knows it has
    // just emptied its device may skip the second look that bytes_waiting() would take.
    virtual std::string take_waiting(Instant deadline) {
        if (!wait_for_byte(deadline)) return {};
        return read_bytes(bytes_waiting());
    }
    // As take_waiting(), for a caller that knows how many bytes are on their way: the wait
    // may go on until count bytes are in (or the deadline), so that bytes trickling in do not
    // each cost a wake-up. It may also end with fewer, before the deadline: the caller looks
    // again. None when the deadline passed first.
    virtual std::string take_expected(std::size_t count, Instant deadline) {
        (void)count;
        return take_waiting(deadline);
    }
    // Waits until every byte sent has left, then sets the line rate of both directions (the
    // fast link's switch). false when the port cannot run at that rate; it keeps its rate then.
    virtual bool set_line_rate(std::uint32_t baud) {
        (void)baud;
        return false;
    }
    // Drains under a time-out, drops DTR and RTS, restores the device. Idempotent.
    virtual void close() = 0;
};

// One COM port's hardware as the probe's register layer needs it.
class PortHardware {
public:
    virtual ~PortHardware() = default;
    virtual bool controller_present() = 0;
    virtual void set_modem_control(bool dtr, bool rts) = 0;
    virtual ModemLines modem_lines() = 0;
};

// Where COM1 and COM2 lead (a device path or the built-in box).
class PortProvider {
public:
    virtual ~PortProvider() = default;
    // com is 1 or 2. Failures: "Device unavailable", "Device timeout", a held port...
    virtual std::unique_ptr<SerialPort> open(int com, const LinkSettings& settings) = 0;
    // nullptr when the port has no hardware behind it at all (COM3, COM4, unmapped).
    virtual PortHardware* hardware(int com) = 0;
};

}  // namespace cobaltine
