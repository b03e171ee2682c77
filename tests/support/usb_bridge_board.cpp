#include "support/usb_bridge_board.hpp"

#include "services/failure.hpp"
#include "services/link_settings.hpp"

namespace cobaltine::testing {

void UsbBridgeBoard::set_dtr(bool on) {
    if (on == dtr_) return;
    dtr_ = on;
    edges_.push_back({clock_.now(), on});
    if (on) answering_from_ = clock_.now() + board_start_time;
}

int UsbBridgeBoard::resets() const {
    int rises = 0;
    for (const DtrEdge& e : edges_) rises += e.rise ? 1 : 0;
    return rises;
}

void UsbBridgeBoard::first_open() {
    if (opens_++ == 0) set_dtr(true);
}

void UsbBridgeBoard::closed() {
    if (--opens_ == 0) set_dtr(false);  // hang-up on close
}

// One descriptor of the device, as the probe opens it.
class UsbBridgeBoard::Lines final : public TtyLines {
public:
    Lines(UsbBridgeBoard& board, bool counts_as_open) : board_(board), counts_(counts_as_open) {
        if (counts_) board_.first_open();
    }
    ~Lines() override {
        if (counts_) board_.closed();
    }
    ModemLines modem_lines() override { return {.cts = true, .dsr = false, .ri = false, .dcd = false}; }
    void set_modem_control(bool dtr, bool) override { board_.set_dtr(dtr); }
    bool usable() override { return true; }

private:
    UsbBridgeBoard& board_;
    bool counts_;
};

// The link: the built-in box behind it hears nothing while the board starts. DSR stays
// off, so a link that watches it times out as TtySerialPort's does.
class UsbBridgeBoard::Link final : public SerialPort {
public:
    Link(UsbBridgeBoard& board, const LinkSettings& settings)
        : board_(board), settings_(settings), lines_(board, true), inner_(board.box_.open(settings)) {
        board_.set_dtr(true);
        if (settings.dsr_timeout.count() > 0) {
            board_.clock_.sleep_until(board_.clock_.now() + settings.open_timeout());
            close();
            fail(FailureKind::timeout, failure_text::device_timeout, "DSR off");
        }
        board_.link_open_ = true;
    }
    ~Link() override { close(); }

    void send(std::string_view bytes) override {
        if (settings_.dsr_timeout.count() > 0) {
            board_.clock_.sleep_until(board_.clock_.now() + settings_.dsr_timeout);
            fail(FailureKind::timeout, failure_text::device_timeout, "DSR off");
        }
        if (!board_.starting()) inner_->send(bytes);  // the bootloader takes them otherwise
    }
    std::size_t bytes_waiting() override { return inner_->bytes_waiting(); }
    bool wait_for_byte(Instant deadline) override { return inner_->wait_for_byte(deadline); }
    std::string read_bytes(std::size_t n) override { return inner_->read_bytes(n); }
    void close() override {
        if (closed_) return;
        closed_ = true;
        board_.link_open_ = false;
        board_.set_dtr(false);
        inner_->close();
    }

private:
    UsbBridgeBoard& board_;
    LinkSettings settings_;
    Lines lines_;  // the link's own descriptor
    std::unique_ptr<SerialPort> inner_;
    bool closed_ = false;
};

class UsbBridgeBoard::Opener final : public TtyOpener {
public:
    explicit Opener(UsbBridgeBoard& board) : board_(board) {}
    std::unique_ptr<TtyLines> open_lines(int& error) override {
        error = 0;
        return std::make_unique<Lines>(board_, true);
    }
    std::unique_ptr<SerialPort> open_link(const LinkSettings& settings) override {
        return std::make_unique<Link>(board_, settings);
    }
    std::unique_ptr<TtyLines> link_lines() override {
        return board_.link_open_ ? std::make_unique<Lines>(board_, false) : nullptr;
    }

private:
    UsbBridgeBoard& board_;
};

std::unique_ptr<TtyOpener> UsbBridgeBoard::opener() { return std::make_unique<Opener>(*this); }

}  // namespace cobaltine::testing
