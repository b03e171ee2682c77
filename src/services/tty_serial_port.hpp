#pragma once
// The serial link over a termios device.
//
// Reception: the kernel buffers what arrives; every look by the program (bytes_waiting,
// wait_for_byte, read_bytes) moves it into the link's own receive queue, unescaping the
// marks that PARMRK puts in. More bytes than the queue holds, a marked parity or framing
// error or break, and an overrun the driver counted are remembered and reported by the
// next read_bytes. Transmission goes straight to the kernel's output buffer, byte by byte
// under the CTS/DSR/DCD limits.
//
// Waits block in poll() on the device and on the termination descriptor; a wait for a reply
// of known length pauses on the clock while it trickles in, so as not to wake for every
// piece. The tty is only used with the steady clock; on a virtual clock a wait looks at the
// device once and then lets the virtual time jump to its deadline instead of blocking.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/clock.hpp"
#include "services/link_settings.hpp"
#include "services/receive_queue.hpp"
#include "services/serial_port.hpp"
#include "services/tty_device.hpp"
#include "services/tty_port_hardware.hpp"  // the probe's view of the same devices

namespace cobaltine {

class TtySerialPort final : public SerialPort {
public:
    // Opens, locks and sets up the device, switches DTR (and RTS unless RS) on, and waits up
    // to the open time-out for DSR (and DCD when CD is given): "Device timeout".
    static std::unique_ptr<TtySerialPort> open(const std::string& path, const LinkSettings& settings, Clock& clock);
    ~TtySerialPort() override;
    TtySerialPort(const TtySerialPort&) = delete;
    TtySerialPort& operator=(const TtySerialPort&) = delete;

    void send(std::string_view bytes) override;
    std::size_t bytes_waiting() override;
    bool wait_for_byte(Instant deadline) override;
    std::string read_bytes(std::size_t n) override;
    std::string take_waiting(Instant deadline) override;
    // The first bytes as they come; then, while bytes are missing, pauses that do not watch
    // the device for as long as the line and the stream's pace say they need, each ended by a
    // look. The last few bytes, and a stream that has paused, are waited for on the device.
    std::string take_expected(std::size_t count, Instant deadline) override;
    // 9600, 250000, 500000 or 1000000, once the output has drained.
    bool set_line_rate(std::uint32_t baud) override;
    void close() override;

    // Shared with the probe's view of the same port while the link is open.
    std::shared_ptr<TtyDevice> device() const { return device_; }

private:
    TtySerialPort(std::shared_ptr<TtyDevice> device, const LinkSettings& settings, Clock& clock);

    enum class Line { cts, dsr, dcd };

    void take_from_device();
    void report_receive_problems();
    // Blocks until the device is readable (or writable), the deadline passes or a hang-up.
    void wait_for_device(short events, std::optional<Instant> deadline);
    void wait_for_line(Line line, std::chrono::milliseconds limit, Instant deadline);
    void pause_until(Instant deadline);
    // How long count bytes take on the line at its present rate and frame.
    Duration line_time(std::size_t count) const;
    void write_all(std::string_view bytes);
    bool is_open() const { return device_ && device_->is_open(); }

    std::shared_ptr<TtyDevice> device_;
    LinkSettings settings_;
    Clock& clock_;
    ReceiveQueue queue_;
    std::uint32_t line_rate_;  // what set_line_rate() last set, else the settings' baud
    bool hung_up_ = false;
    std::optional<LineErrorCounts> counts_;
};

}  // namespace cobaltine
