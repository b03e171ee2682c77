// The line rate changes only while the line is quiet. A command the box does not answer (a
// mode, a select) is still on its way when the program goes on; over a pseudo-terminal the
// box reads it only later, and a rate changed before then makes it arrive at the wrong rate
// and be lost. So no rate change may come between bytes sent and the next bytes received.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adapters/registry/adapter_registry.hpp"
#include "cli/exit_status.hpp"
#include "services/clock.hpp"
#include "services/serial_port.hpp"
#include "sim/sim_box.hpp"
#include "support/cli_run.hpp"
#include "support/temp_dir.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::testing {
namespace {

// The built-in box's port, with every rate change noted that came while sent bytes had had
// no answer yet.
class WatchedPort final : public SerialPort {
public:
    WatchedPort(std::unique_ptr<SerialPort> inner, std::vector<std::string>& changes)
        : inner_(std::move(inner)), changes_(changes) {}

    void send(std::string_view bytes) override {
        if (!bytes.empty()) unanswered_ = bytes;
        inner_->send(bytes);
    }
    std::size_t bytes_waiting() override { return inner_->bytes_waiting(); }
    bool wait_for_byte(Instant deadline) override { return inner_->wait_for_byte(deadline); }
    std::string read_bytes(std::size_t n) override { return heard(inner_->read_bytes(n)); }
    std::string take_waiting(Instant deadline) override { return heard(inner_->take_waiting(deadline)); }
    std::string take_expected(std::size_t count, Instant deadline) override {
        return heard(inner_->take_expected(count, deadline));
    }
    bool set_line_rate(std::uint32_t baud) override {
        if (!unanswered_.empty()) changes_.push_back(std::to_string(baud) + " after " + hex(unanswered_));
        return inner_->set_line_rate(baud);
    }
    void close() override { inner_->close(); }

private:
    std::string heard(std::string bytes) {
        if (!bytes.empty()) unanswered_.clear();
        return bytes;
    }
    static std::string hex(const std::string& bytes) {
        std::string text;
        for (const char c : bytes) {
            char two[12];  // room for any unsigned int, as the compiler counts
            std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(c));
            text += two;
        }
        return text;
    }

    std::unique_ptr<SerialPort> inner_;
    std::vector<std::string>& changes_;
    std::string unanswered_;
};

std::vector<std::string> changes_seen;

struct WatchedLine final : adapters::BoxLinePort {
    WatchedLine(std::string_view options, Clock& clock) : box(options, clock) {}
    std::unique_ptr<SerialPort> open(const LinkSettings& settings) override {
        return std::make_unique<WatchedPort>(box.open(settings), changes_seen);
    }
    PortHardware& hardware() override { return box.hardware(); }
    std::uint32_t fast_line_rate() const override { return wire::fast_rate_1m; }
    sim::SimBox box;
};

std::unique_ptr<adapters::BoxLinePort> open_watched_line(std::string_view mapping, Clock& clock,
                                                         const TtyOpenerFactory&) {
    return std::make_unique<WatchedLine>(mapping.substr(mapping.find(':') + 1), clock);
}

const adapters::AdapterRow watched_row{.prefix = "watched",
                                       .name = "the built-in box on a watched line",
                                       .kind = adapters::PortKind::box_line,
                                       .usage = "watched:OPTIONS",
                                       .place_required = false,
                                       .place_ok = nullptr,
                                       .options = {},
                                       .list = nullptr,
                                       .open = nullptr,
                                       .open_line = open_watched_line};

TEST(LineRateChanges, NeverComeWhileSentBytesAwaitTheBox) {
    const adapters::AdapterRegistration registration(watched_row);
    const TempDir dir;
    // A 24C04 over the fast link: the type check reads both blocks and sends the mode and the
    // first select back before the pass, with no answer to either.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"read", dir.file("a.bin")}, {"blank"}, {"verify", dir.file("a.bin")}}) {
        changes_seen.clear();
        std::vector<std::string> run = arguments;
        run.insert(run.end(), {"-t", "24c04", "-p", "watched:timing=fast,fast,chip=24c04", "-q"});
        const CliRun done = run_cli(run);
        EXPECT_EQ(done.status, cli::exit_done) << arguments[0] << ": " << done.err;
        EXPECT_EQ(changes_seen, std::vector<std::string>{}) << arguments[0];
    }
}

}  // namespace
}  // namespace cobaltine::testing
