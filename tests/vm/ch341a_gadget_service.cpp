#include "vm/ch341a_gadget_service.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "adapters/ch341a/ch341a_protocol.hpp"

namespace cobaltine::ch341a::gadget {

namespace {

constexpr int wake_interval_ms = 100;

// Set when the gadget ends: an endpoint read that a signal interrupts then gives up.
std::atomic<bool> stopping{false};

// Interrupts the serving thread's endpoint I/O: unbinding ends the requests in flight, but
// a read that waits for the endpoint to be enabled again ends only by a signal.
constexpr int wake_signal = SIGUSR1;
void on_wake(int) {}

class FilePipes final : public GadgetPipes {
public:
    FilePipes(int out, int in) : out_(out), in_(in) {}
    std::optional<std::vector<std::uint8_t>> take_packet() override {
        std::vector<std::uint8_t> packet(packet_length);
        const auto got = retrying([&] { return read(out_, packet.data(), packet.size()); });
        if (got < 0) return std::nullopt;
        packet.resize(static_cast<std::size_t>(got));
        return packet;
    }
    bool give_reply(std::span<const std::uint8_t> reply) override {
        return retrying([&] { return write(in_, reply.data(), reply.size()); }) == static_cast<ssize_t>(reply.size());
    }

private:
    int out_;
    int in_;
};

}  // namespace

void say(const std::string& text) { std::fprintf(stderr, "ch341a-gadget: %s\n", text.c_str()); }

ssize_t retrying(const std::function<ssize_t()>& io) {
    ssize_t result = 0;
    do {
        result = io();
    } while (result < 0 && errno == EINTR && !stopping);
    return result;
}

void Descriptor::reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

GadgetDevice::GadgetDevice(const GadgetOptions& options) {
    if (options.chip) {
        const auto size = sim::geometry(*options.chip).size;
        std::vector<std::uint8_t> contents(size, 0xFF);
        if (!options.image.empty()) {
            image_.emplace(options.image, size);
            contents = image_->initial_contents();
        }
        chip_.emplace(*options.chip, contents);
        if (image_)
            chip_->on_write([this](std::uint32_t address, std::uint8_t value) { image_->store(address, value); });
    }
    device_ = std::make_unique<sim::Ch341aDeviceModel>(chip_ ? &*chip_ : nullptr);
}

Service::Service(const GadgetOptions& options, sim::Ch341aDeviceModel& device, int done,
                 std::function<EndpointFiles()> open_endpoints)
    : options_(options), device_(device), done_(done), open_endpoints_(std::move(open_endpoints)) {}

void Service::start() {
    const EndpointFiles files = open_endpoints_();
    out_ = std::make_unique<Descriptor>(files.out);
    in_ = std::make_unique<Descriptor>(files.in);
    thread_ = std::thread([this] {
        FilePipes pipes(out_->get(), in_->get());
        const GadgetTime time{[] { return Instant(std::chrono::steady_clock::now().time_since_epoch()); },
                              [](Instant at) {
                                  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(at)));
                              }};
        served_ = serve(pipes, device_, time, options_.end_after);
        const std::uint64_t one = 1;
        if (write(done_, &one, sizeof one) < 0) say("cannot signal the end");
    });
    say("configured");
}

void Service::stop() {
    stopping = true;
    if (thread_.joinable()) {
        // The thread may be on its way into a read when the signal comes: signal again
        // until it says it is done, each time after a wait on its descriptor.
        pollfd done{done_, POLLIN, 0};
        do {
            pthread_kill(thread_.native_handle(), wake_signal);
        } while (poll(&done, 1, wake_interval_ms) == 0);
        thread_.join();
    }
    in_.reset();
    out_.reset();
}

int ending_signals() {
    struct sigaction wake {};
    wake.sa_handler = on_wake;  // no SA_RESTART: the read it interrupts returns EINTR
    sigaction(wake_signal, &wake, nullptr);

    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    return signalfd(-1, &ending, SFD_CLOEXEC);
}

std::string ending_text(bool by_service, const Served& served) {
    const std::string packets = std::to_string(served.packets) + " packets";
    if (!by_service) return "stopped after " + packets;
    return (served.ended_by_count ? "ended after " : "the host went away after ") + packets;
}

void answer_setup(int ep0, std::uint8_t request_type, std::uint16_t length) {
    constexpr std::uint8_t direction_in = 0x80;
    std::uint8_t data[256];
    if ((request_type & direction_in) != 0) {
        retrying([&] { return read(ep0, data, 0); });
    } else {
        const std::size_t taken = std::min<std::size_t>(length, sizeof data);
        retrying([&] { return read(ep0, data, taken); });
    }
}

}  // namespace cobaltine::ch341a::gadget
