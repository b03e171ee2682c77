// An MCP2221A made of software for the kernel's hid-mcp2221 driver: a uhid device with
// Microchip's USB ids and 64-byte reports, answering each output report through
// Mcp2221Model, with the chip model on its bus. Lines on a Unix socket change the chip
// while the device stays (device_control.hpp). Runs until killed.
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_control.hpp"
#include "mcp2221_model.hpp"

namespace cobaltine::vm {
namespace {

constexpr std::uint16_t bus_usb = 0x03;
constexpr std::uint32_t microchip_vendor = 0x04D8;
constexpr std::uint32_t mcp2221_product = 0x00DD;

// Vendor-defined page FF00h: one 64-byte input report and one 64-byte output report, no ids.
constexpr std::uint8_t report_descriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0,
};

bool send(int fd, const uhid_event& event) { return ::write(fd, &event, sizeof event) == sizeof event; }

bool create(int fd) {
    uhid_event event{};
    event.type = UHID_CREATE2;
    std::snprintf(reinterpret_cast<char*>(event.u.create2.name), sizeof event.u.create2.name, "MCP2221 model");
    event.u.create2.rd_size = sizeof report_descriptor;
    event.u.create2.bus = bus_usb;
    event.u.create2.vendor = microchip_vendor;
    event.u.create2.product = mcp2221_product;
    std::memcpy(event.u.create2.rd_data, report_descriptor, sizeof report_descriptor);
    return send(fd, event);
}

struct Device {
    SteadyClock clock;
    std::unique_ptr<sim::ChipModel> chip;
    Mcp2221Model model{nullptr, clock};
    bool trace = false;
    int uhid_fd = -1;
    std::size_t reports_left = 0;  // 0: no unplug waiting
    bool unplugged = false;

    // The destroy holds the uhid device until the adapter's last user lets go, and a read of
    // it waits that long: once unplugged, the device is no longer read, so the control
    // commands are still answered.
    void unplug() {
        unplugged = true;
        uhid_event event{};
        event.type = UHID_DESTROY;
        // The kernel finishes the removal only once the adapter's users have let go, so
        // the answer goes out first and the destroy follows in its own thread.
        std::thread([this, event] { send(uhid_fd, event); }).detach();
    }

    std::string command(const std::string& line) {
        std::istringstream in(line);
        std::string verb, argument;
        in >> verb >> argument;
        if (verb == "unplug") {
            unplug();
            return "ok";
        }
        if (verb == "unplug-after") {
            // The plug is pulled once that many more reports have been answered: in the
            // middle of whatever the program is doing then.
            reports_left = std::stoul(argument);
            return "ok";
        }
        if (verb == "chip" && argument == "none") {
            chip.reset();
        } else if (verb == "chip") {
            const auto type = sim::chip_type_named(argument);
            if (!type) return "no type " + argument;
            chip = std::make_unique<sim::ChipModel>(*type, std::vector<std::uint8_t>{});
        } else if (verb == "stick" && chip) {
            std::string value;
            in >> value;
            chip->stick(static_cast<std::uint32_t>(std::stoul(argument)),
                        static_cast<std::uint8_t>(std::stoul(value, nullptr, 16)));
        } else {
            return "what: " + line;
        }
        model.fit(chip.get());
        return "ok";
    }

    void output(int uhid, const uhid_output_req& out) {
        Report command{};
        const std::uint8_t* data = out.data;
        std::size_t size = out.size;
        if (size == mcp2221_report + 1 && data[0] == 0) {  // a report id 0 in front
            ++data;
            --size;
        }
        std::memcpy(command.data(), data, std::min(size, command.size()));
        const Report reply = model.answer(command);
        if (trace)
            std::fprintf(stderr, "mcp2221: %02X %02X %02X %02X -> %02X %02X %02X %02X\n", command[0], command[1],
                         command[2], command[3], reply[0], reply[1], reply[2], reply[3]);
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = mcp2221_report;
        std::memcpy(event.u.input2.data, reply.data(), reply.size());
        send(uhid, event);
        if (reports_left > 0 && --reports_left == 0) unplug();
    }
};

int listen_on_control() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, device_control_path, sizeof address.sun_path - 1);
    ::unlink(device_control_path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, 4) < 0) {
        std::perror("control socket");
        return -1;
    }
    return fd;
}

void serve_client(int client, Device& device, std::string& pending) {
    char buffer[256];
    const ssize_t got = ::read(client, buffer, sizeof buffer);
    if (got <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string answer = device.command(pending.substr(0, end)) + "\n";
        pending.erase(0, end + 1);
        (void)!::write(client, answer.data(), answer.size());
    }
}

}  // namespace
}  // namespace cobaltine::vm

int main(int argc, char** argv) {
    using namespace cobaltine::vm;
    Device device;
    device.trace = argc > 1 && std::string(argv[1]) == "--trace";
    const int control = listen_on_control();
    const int uhid = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    device.uhid_fd = uhid;
    if (uhid < 0 || control < 0 || !create(uhid)) {
        std::perror("vm-mcp2221-device");
        return 1;
    }
    std::vector<pollfd> fds{{uhid, POLLIN, 0}, {control, POLLIN, 0}};
    std::vector<std::string> pending(2);
    for (;;) {
        fds[0].fd = device.unplugged ? -1 : uhid;  // poll leaves a negative descriptor alone
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            uhid_event event{};
            if (::read(uhid, &event, sizeof event) > 0 && event.type == UHID_OUTPUT)
                device.output(uhid, event.u.output);
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                fds.push_back({client, POLLIN, 0});
                pending.emplace_back();
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP)) serve_client(fds[i].fd, device, pending[i]);
            if (fds[i].revents & POLLHUP) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
            }
        }
    }
}
