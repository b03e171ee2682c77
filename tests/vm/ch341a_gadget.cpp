// The CH341A as a USB device on gadgetfs, for the VM tests: with dummy_hcd (full speed,
// is_high_speed=0) the host's kernel and libusb see a 1a86:5512 with its bulk endpoints 02h
// and 82h of 32 bytes, and the device model with a chip model behind it answers them.
// Options: vm/ch341a_gadget_options.hpp. It says on standard error when it is configured
// and why it ended; closing the controller's file unplugs the device.
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "box/core/chip_image.hpp"
#include "box/core/chip_model.hpp"
#include "ch341a/ch341a_device_model.hpp"
#include "ch341a/ch341a_protocol.hpp"
#include "vm/ch341a_gadget_descriptors.hpp"
#include "vm/ch341a_gadget_options.hpp"
#include "vm/ch341a_gadget_serve.hpp"

namespace cobaltine::ch341a::gadget {
namespace {

// dummy_hcd's endpoints of the numbers and directions the CH341A has.
constexpr int wake_interval_ms = 100;
constexpr const char* endpoint_in_file = "ep2in-bulk";
constexpr const char* endpoint_out_file = "ep2out-bulk";

void say(const std::string& text) { std::fprintf(stderr, "ch341a-gadget: %s\n", text.c_str()); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Set when the gadget ends: an endpoint read that a signal interrupts then gives up.
std::atomic<bool> stopping{false};

// Interrupts the serving thread's endpoint I/O: gadgetfs does not end a read on the bulk
// endpoint when the controller's file closes, and its endpoints cannot be polled.
constexpr int wake_signal = SIGUSR1;
void on_wake(int) {}

ssize_t retrying(const std::function<ssize_t()>& io) {
    ssize_t result = 0;
    do {
        result = io();
    } while (result < 0 && errno == EINTR && !stopping);
    return result;
}

class GadgetfsPipes final : public GadgetPipes {
public:
    GadgetfsPipes(int out, int in) : out_(out), in_(in) {}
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

int open_endpoint(const std::string& dir, const char* name, std::uint8_t address) {
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    const auto config = endpoint_configuration(address);
    if (write(fd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) {
        const std::string cause = std::strerror(errno);
        close(fd);
        throw std::runtime_error("cannot configure " + path + ": " + cause);
    }
    return fd;
}

// The endpoints and the thread that serves them, from SET_CONFIGURATION on.
class Service {
public:
    Service(const GadgetOptions& options, Ch341aDeviceModel& device, Descriptor& ep0, int done)
        : options_(options), device_(device), ep0_(ep0), done_(done) {}
    ~Service() { stop(); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool running() const { return thread_.joinable(); }
    void start() {
        in_ = std::make_unique<Descriptor>(open_endpoint(options_.gadget_dir, endpoint_in_file, endpoint_in));
        out_ = std::make_unique<Descriptor>(open_endpoint(options_.gadget_dir, endpoint_out_file, endpoint_out));
        thread_ = std::thread([this] {
            GadgetfsPipes pipes(out_->get(), in_->get());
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
    // Unplugs the device. The serving thread is stopped first: its endpoint I/O holds the
    // endpoint, and closing the controller's file would wait for it.
    void stop() {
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
        ep0_.reset();
    }
    const Served& served() const { return served_; }

private:
    const GadgetOptions& options_;
    Ch341aDeviceModel& device_;
    Descriptor& ep0_;
    int done_;
    std::unique_ptr<Descriptor> in_;
    std::unique_ptr<Descriptor> out_;
    std::thread thread_;
    Served served_;
};

// A control request gadgetfs hands over: SET_CONFIGURATION starts the service, a request
// without data is acknowledged, anything else is stalled (the CH341A's vendor requests
// are not needed on I2C).
void answer_setup(int ep0, const usb_ctrlrequest& setup, Service& service, bool serve) {
    const bool set_configuration = setup.bRequestType == 0 && setup.bRequest == USB_REQ_SET_CONFIGURATION;
    if (set_configuration && setup.wValue != 0 && serve && !service.running()) service.start();
    std::uint8_t data[256];
    if ((setup.bRequestType & USB_DIR_IN) != 0) {
        retrying([&] { return read(ep0, data, 0); });  // a read on an IN request stalls it
    } else {
        const std::size_t length = std::min<std::size_t>(setup.wLength, sizeof data);
        retrying([&] { return read(ep0, data, length); });  // takes the data stage and acknowledges
    }
}

int run(const GadgetOptions& options) {
    std::optional<box::ChipImage> image;
    std::optional<box::ChipModel> chip;
    if (options.chip) {
        const auto size = box::geometry(*options.chip).size;
        std::vector<std::uint8_t> contents(size, 0xFF);
        if (!options.image.empty()) {
            image.emplace(options.image, size);
            contents = image->initial_contents();
        }
        chip.emplace(*options.chip, contents);
        if (image)
            chip->on_write([&image](std::uint32_t address, std::uint8_t value) { image->store(address, value); });
    }
    Ch341aDeviceModel device(chip ? &*chip : nullptr);

    struct sigaction wake {};
    wake.sa_handler = on_wake;  // no SA_RESTART: the read it interrupts returns EINTR
    sigaction(wake_signal, &wake, nullptr);

    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    Descriptor signals(signalfd(-1, &ending, SFD_CLOEXEC));
    Descriptor done(eventfd(0, EFD_CLOEXEC));

    const std::string udc = options.gadget_dir + "/" + options.udc;
    Descriptor ep0(open(udc.c_str(), O_RDWR));
    if (ep0.get() < 0) throw std::runtime_error("cannot open " + udc + ": " + std::strerror(errno));
    const auto descriptors =
        device_configuration({options.serial_mode ? product_id_serial : product_id_i2c, options.release});
    if (write(ep0.get(), descriptors.data(), descriptors.size()) != static_cast<ssize_t>(descriptors.size())) {
        throw std::runtime_error("cannot write the descriptors to " + udc + ": " + std::strerror(errno));
    }
    say("descriptors written");

    Service service(options, device, ep0, done.get());
    std::string ending_reason = "stopped";
    while (true) {
        pollfd fds[] = {{ep0.get(), POLLIN, 0}, {done.get(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if ((fds[1].revents & POLLIN) != 0) {
            ending_reason = service.served().ended_by_count ? "ended after " : "the host went away after ";
            ending_reason += std::to_string(service.served().packets) + " packets";
            break;
        }
        if ((fds[2].revents & POLLIN) != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        usb_gadgetfs_event events[4];
        const auto got = retrying([&] { return read(ep0.get(), events, sizeof events); });
        if (got < 0) continue;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof events[0]; ++i) {
            switch (events[i].type) {
            case GADGETFS_CONNECT: say("connected"); break;
            case GADGETFS_DISCONNECT: say("disconnected"); break;
            case GADGETFS_SETUP: answer_setup(ep0.get(), events[i].u.setup, service, !options.serial_mode); break;
            default: break;
            }
        }
    }
    service.stop();
    if (ending_reason == "stopped") ending_reason += " after " + std::to_string(service.served().packets) + " packets";
    say(ending_reason);
    return 0;
}

}  // namespace
}  // namespace cobaltine::ch341a::gadget

int main(int argc, char** argv) {
    using namespace cobaltine::ch341a::gadget;
    const auto parsed = parse_gadget_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fputs(parsed.message.c_str(), parsed.exit_code == 0 ? stdout : stderr);
        return parsed.exit_code;
    }
    try {
        return run(*parsed.options);
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
}
