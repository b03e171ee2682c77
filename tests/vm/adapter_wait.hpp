#pragma once
// Waiting in the VM for a kernel I2C adapter: its node (inotify on /dev, no polling loop),
// and its first transfer that gets through.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "adapters/linux_i2c/adapter_survey.hpp"
#include "adapters/linux_i2c/linux_i2c_bus.hpp"
#include "i2c/eeprom_on_bus.hpp"

namespace cobaltine::vm {

// The first adapter whose sysfs name is name, waiting for its node with inotify on /dev.
inline std::string adapter_named(const std::string& name, std::chrono::seconds limit) {
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, "/dev", IN_CREATE | IN_ATTRIB);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string found;
    while (found.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& path : linux_i2c::adapter_paths()) {
            if (linux_i2c::adapter_name(path) == name) found = path;
        }
        if (!found.empty()) break;
        pollfd fd{watch, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            (void)!read(watch, events, sizeof events);
        }
    }
    close(watch);
    return found;
}

// The node is there before the driver's probe ends; until then its requests time out (each
// after the driver's own wait, so this loop blocks, it does not spin). True once a one-byte
// read of the 24C02 at 50h got through.
inline bool first_transfer_through(linux_i2c::LinuxI2cBus& bus, Clock& clock, std::chrono::seconds limit) {
    i2c::EepromOnBus eeprom(bus, i2c::EepromGeometry::of(chips::ChipType::c24c02), clock);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto read = eeprom.read(0, 1);
    while (read.outcome != i2c::Status::ok && bus.last_error().find(std::strerror(ETIMEDOUT)) != std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        read = eeprom.read(0, 1);
    }
    return read.outcome == i2c::Status::ok;
}

}  // namespace cobaltine::vm
