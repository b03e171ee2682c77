// The CH341A as a gadget of its own through configfs (Documentation/usb/gadget_configfs.rst)
// with one FunctionFS function (Documentation/usb/functionfs.rst): the gadget's directory
// holds the device's ids, one configuration and the function; the function's ep0 takes the
// descriptors and strings, then the gadget is bound to its controller by writing the
// controller's name to UDC. ENABLE (the host set the configuration) starts the service on
// the endpoint files. Unplugging is unbinding: an empty line to UDC ends the endpoints' I/O.
// The directories stay for the next run on the same name.
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_protocol.hpp"
#include "vm/ch341a_gadget_descriptors.hpp"
#include "vm/ch341a_gadget_functionfs.hpp"
#include "vm/ch341a_gadget_service.hpp"

namespace cobaltine::ch341a::gadget {

namespace {

constexpr const char* gadgets_dir = "/sys/kernel/config/usb_gadget";
constexpr const char* mount_prefix = "/dev/ffs-";
constexpr const char* configuration_dir = "configs/c.1";

std::runtime_error failure(const std::string& what, const std::string& path) {
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

void make_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw failure("make", path);
}

void write_text(const std::string& path, const std::string& text) {
    Descriptor file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0) throw failure("open", path);
    if (write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw failure("write", path);
}

void write_all(int fd, const std::vector<std::uint8_t>& bytes, const std::string& path) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) throw failure("write", path);
}

// The gadget's directories and attributes, and its function mounted; returns the mount.
std::string make_gadget(const GadgetOptions& options, const std::string& root) {
    make_dir(root);
    for (const auto& [file, value] :
         gadget_attributes({options.serial_mode ? product_id_serial : product_id_i2c, options.release}))
        write_text(root + "/" + file, value);
    const std::string configuration = root + "/" + configuration_dir;
    make_dir(configuration);
    for (const auto& [file, value] : configuration_attributes()) write_text(configuration + "/" + file, value);
    const std::string function = "ffs." + options.gadget;
    make_dir(root + "/functions/" + function);
    const std::string link = configuration + "/" + function;
    if (symlink((root + "/functions/" + function).c_str(), link.c_str()) != 0 && errno != EEXIST)
        throw failure("link", link);
    const std::string mounted = mount_prefix + options.gadget;
    make_dir(mounted);
    if (access((mounted + "/ep0").c_str(), F_OK) != 0 &&
        mount(options.gadget.c_str(), mounted.c_str(), "functionfs", 0, nullptr) != 0)
        throw failure("mount FunctionFS on", mounted);
    return mounted;
}

int open_endpoint(const std::string& mounted, std::uint8_t address) {
    const std::string path = mounted + "/" + functionfs_endpoint_file(address);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw failure("open", path);
    return fd;
}

}  // namespace

int run_functionfs(const GadgetOptions& options) {
    GadgetDevice device(options);
    Descriptor signals(ending_signals());
    Descriptor done(eventfd(0, EFD_CLOEXEC));

    const std::string root = std::string(gadgets_dir) + "/" + options.gadget;
    const std::string mounted = make_gadget(options, root);
    const std::string ep0_path = mounted + "/ep0";
    Descriptor ep0(open(ep0_path.c_str(), O_RDWR | O_CLOEXEC));
    if (ep0.get() < 0) throw failure("open", ep0_path);
    write_all(ep0.get(), functionfs_descriptors(), ep0_path);
    write_all(ep0.get(), functionfs_strings(), ep0_path);
    say("descriptors written");
    const std::string udc_file = root + "/UDC";
    write_text(udc_file, options.udc + "\n");
    say("bound to " + options.udc);

    Service service(options, device.model(), done.get(), [&mounted] {
        const int in = open_endpoint(mounted, endpoint_in);
        return EndpointFiles{open_endpoint(mounted, endpoint_out), in};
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
        usb_functionfs_event events[4];
        const auto got = retrying([&] { return read(ep0.get(), events, sizeof events); });
        if (got < 0) continue;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof events[0]; ++i) {
            switch (events[i].type) {
            case FUNCTIONFS_ENABLE:
                if (!options.serial_mode && !service.running()) service.start();
                break;
            case FUNCTIONFS_DISABLE: say("disconnected"); break;
            case FUNCTIONFS_SETUP:
                answer_setup(ep0.get(), events[i].u.setup.bRequestType, events[i].u.setup.wLength);
                break;
            default: break;
            }
        }
    }
    // Unbinding ends the endpoints' requests, so the serving thread's I/O returns.
    write_text(udc_file, "\n");
    service.stop();
    ep0.reset();
    say(ending_text(by_service, service.served()));
    return 0;
}

}  // namespace cobaltine::ch341a::gadget
