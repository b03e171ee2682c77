#pragma once
// The line commands that change the chip behind vm-mcp2221-device while the kernel's
// device stays: "chip 24C16", "chip none", "stick ADDRESS HEX"; "unplug" destroys the
// device, as pulling the USB plug would, and "unplug-after N" does so once N more reports
// have been answered. One line each way on a
// Unix stream socket; the device answers "ok" or an error line.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cobaltine::vm {

inline constexpr const char* device_control_path = "/run/mcp2221-device.sock";

class DeviceControl {
public:
    DeviceControl() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, device_control_path, sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
            throw std::runtime_error(std::string("device control: ") + std::strerror(errno));
        }
    }
    ~DeviceControl() { ::close(fd_); }
    DeviceControl(const DeviceControl&) = delete;
    DeviceControl& operator=(const DeviceControl&) = delete;

    void command(const std::string& line) {
        const std::string sent = line + "\n";
        if (::write(fd_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
            throw std::runtime_error("device control: write");
        }
        std::string answer;
        char c = 0;
        while (::read(fd_, &c, 1) == 1 && c != '\n') answer += c;
        if (answer != "ok") throw std::runtime_error("device control: " + line + ": " + answer);
    }

private:
    int fd_;
};

}  // namespace cobaltine::vm
