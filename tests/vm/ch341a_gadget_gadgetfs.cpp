// The CH341A on gadgetfs: the controller's file takes the descriptors and hands over the
// control requests; SET_CONFIGURATION starts the service on the endpoint files, each
// configured by the program. Closing the controller's file unplugs the device.
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ch341a/ch341a_protocol.hpp"
#include "vm/ch341a_gadget_descriptors.hpp"
#include "vm/ch341a_gadget_runs.hpp"
#include "vm/ch341a_gadget_service.hpp"

namespace cobaltine::ch341a::gadget {

namespace {

// dummy_hcd's endpoints of the numbers and directions the CH341A has.
constexpr const char* endpoint_in_file = "ep2in-bulk";
constexpr const char* endpoint_out_file = "ep2out-bulk";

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

}  // namespace

int run_gadgetfs(const GadgetOptions& options) {
    GadgetDevice device(options);
    Descriptor signals(ending_signals());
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

    Service service(options, device.model(), done.get(), [&options] {
        const int in = open_endpoint(options.gadget_dir, endpoint_in_file, endpoint_in);
        return EndpointFiles{open_endpoint(options.gadget_dir, endpoint_out_file, endpoint_out), in};
    });
    bool by_service = false;
    while (true) {
        pollfd fds[] = {{ep0.get(), POLLIN, 0}, {done.get(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if ((fds[1].revents & POLLIN) != 0) {
            by_service = true;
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
            case GADGETFS_SETUP: {
                const usb_ctrlrequest& setup = events[i].u.setup;
                const bool set_configuration = setup.bRequestType == 0 && setup.bRequest == USB_REQ_SET_CONFIGURATION;
                if (set_configuration && setup.wValue != 0 && !options.serial_mode && !service.running())
                    service.start();
                answer_setup(ep0.get(), setup.bRequestType, setup.wLength);
                break;
            }
            default: break;
            }
        }
    }
    // The serving thread is stopped first: its endpoint I/O holds the endpoint, and
    // closing the controller's file would wait for it.
    service.stop();
    ep0.reset();
    say(ending_text(by_service, service.served()));
    return 0;
}

}  // namespace cobaltine::ch341a::gadget
