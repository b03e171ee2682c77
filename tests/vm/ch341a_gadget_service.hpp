#pragma once
// The CH341A gadget's device model with its chip, and the service of the bulk endpoints by a
// thread of its own from the moment the host configures the device until it goes away, the
// count is reached or the gadget ends.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "sim/ch341a_device_model.hpp"
#include "sim/chip_image.hpp"
#include "sim/chip_model.hpp"
#include "vm/ch341a_gadget_options.hpp"
#include "vm/ch341a_gadget_serve.hpp"

namespace cobaltine::ch341a::gadget {

void say(const std::string& text);

// Retries I/O that a signal interrupted, until the gadget ends.
ssize_t retrying(const std::function<ssize_t()>& io);

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset();

private:
    int fd_;
};

// The chip in the socket, its contents kept in the image file, and the CH341A before it.
class GadgetDevice {
public:
    explicit GadgetDevice(const GadgetOptions& options);
    GadgetDevice(const GadgetDevice&) = delete;
    GadgetDevice& operator=(const GadgetDevice&) = delete;
    sim::Ch341aDeviceModel& model() { return *device_; }

private:
    std::optional<sim::ChipImage> image_;
    std::optional<sim::ChipModel> chip_;
    std::unique_ptr<sim::Ch341aDeviceModel> device_;
};

// The bulk endpoints as files: OUT (the host's packets) and IN (the replies).
struct EndpointFiles {
    int out;
    int in;
};

// The endpoints and the thread that serves them. `done` (an eventfd) is signalled when the
// thread ends by itself; the endpoints are opened by `open_endpoints` when it starts.
class Service {
public:
    Service(const GadgetOptions& options, sim::Ch341aDeviceModel& device, int done,
            std::function<EndpointFiles()> open_endpoints);
    ~Service() { stop(); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool running() const { return thread_.joinable(); }
    void start();
    // Ends the serving thread, which may be blocked in endpoint I/O, and closes the endpoints.
    void stop();
    const Served& served() const { return served_; }

private:
    const GadgetOptions& options_;
    sim::Ch341aDeviceModel& device_;
    int done_;
    std::function<EndpointFiles()> open_endpoints_;
    std::unique_ptr<Descriptor> in_;
    std::unique_ptr<Descriptor> out_;
    std::thread thread_;
    Served served_;
};

// Blocks SIGTERM and SIGINT and returns a signalfd that tells them; sets up the signal
// that interrupts the serving thread.
int ending_signals();

// Why the gadget ended, as it says on standard error.
std::string ending_text(bool by_service, const Served& served);

// A control request the function is handed: one without data is acknowledged, anything
// else stalled (the CH341A's vendor requests are not needed on I2C). On FunctionFS's ep0 a
// read on an IN request stalls it, a read on an OUT one takes its data.
void answer_setup(int ep0, std::uint8_t request_type, std::uint16_t length);

}  // namespace cobaltine::ch341a::gadget
