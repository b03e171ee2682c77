#pragma once
// One open termios device, as the serial link and the register probe use it.
//
// The descriptor is opened non-blocking, without becoming the controlling terminal, and
// closed on exec. A port that another program holds (its flock or its lock file) does not
// open: EBUSY, as for one held exclusively. The link takes it exclusively (flock, the lock
// file and TIOCEXCL), saves the settings
// it finds, applies raw mode with the link's line parameters and reads them back; close()
// restores and releases everything in reverse order.
//
// A tty whose modem lines cannot be read (TIOCMGET fails, as on pseudo-terminals) is a
// three-wire link: CTS and DSR count as on, RI and DCD as off, and DTR/RTS changes are
// ignored.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <termios.h>

#include "services/descriptor.hpp"
#include "services/port_lock_file.hpp"
#include "services/serial_port.hpp"

namespace cobaltine {

struct LinkSettings;

// What the kernel counts per port (TIOCGICOUNT), where the driver counts at all.
struct LineErrorCounts {
    long overruns = 0;
    bool operator==(const LineErrorCounts&) const = default;
};

class TtyDevice {
public:
    // nullptr when it cannot be opened; error then holds errno (ENOTTY: not a tty; EBUSY:
    // another program holds it).
    static std::unique_ptr<TtyDevice> try_open(const std::string& path, int& error);
    // As try_open, but a failure is thrown: missing node or not a tty -> "Device
    // unavailable"; in exclusive use or no access -> "Permission denied".
    static std::unique_ptr<TtyDevice> open(const std::string& path);

    ~TtyDevice();
    TtyDevice(const TtyDevice&) = delete;
    TtyDevice& operator=(const TtyDevice&) = delete;

    int fd() const { return fd_.get(); }
    bool is_open() const { return fd_.is_open(); }
    const std::string& path() const { return path_; }

    // flock, the lock file and TIOCEXCL; a port another program holds -> "Permission denied".
    void lock_exclusive();
    // Saves the current settings, applies raw mode with these line parameters, reads them
    // back ("Device unavailable" when the driver did not take them) and flushes both queues.
    void configure(const LinkSettings& settings);
    // Asks the driver for low-latency reception; drivers that do not offer it are left be.
    void request_low_latency();

    bool three_wire() const { return three_wire_; }
    ModemLines modem_lines();
    void set_modem_control(bool dtr, bool rts);
    std::optional<LineErrorCounts> error_counts() const;

    // Waits at most limit for the output to leave the port, then discards what is left.
    // tcdrain cannot be given a time-out, so it runs on a helper thread.
    void drain_output(std::chrono::milliseconds limit);
    void discard_input();

    // Drops DTR and RTS, restores the saved settings, releases the lock and closes. Idempotent.
    void close();

private:
    TtyDevice(std::string path, int fd);

    std::string path_;
    Descriptor fd_;
    bool three_wire_ = false;
    bool locked_ = false;
    bool exclusive_ = false;
    std::optional<termios> saved_;
    std::optional<PortLockFile> lock_file_;
};

}  // namespace cobaltine
