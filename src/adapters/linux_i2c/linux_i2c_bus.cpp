#include "adapters/linux_i2c/linux_i2c_bus.hpp"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "i2c/eeprom_on_bus.hpp"

namespace cobaltine::linux_i2c {

namespace {

// i2c-dev takes at most this many bytes in one message of I2C_RDWR.
constexpr std::size_t rdwr_message_max = 8192;
// Enough for the largest page and its word address, while USB bridges cut long
// transfers into their own packets anyway.
constexpr std::size_t plain_read_max = 4096;
constexpr std::size_t plain_write_max = 256 + 2;
// The data of one MCP2221 "get I2C data" report.
constexpr std::size_t mcp2221_report_data = 60;

template <typename Argument>
int ioctl_retrying(int fd, unsigned long request, Argument argument) {
    int result = 0;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::string trimmed_first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

bool is_read(const i2c::Message& m) { return m.direction == i2c::Message::Direction::read; }

}  // namespace

i2c::Status status_of_errno(int error, bool adapter_still_there) {
    switch (error) {
    case ENXIO:      // no answer in the address phase
    case EREMOTEIO:  // a not-acknowledge in any phase
    case ETIMEDOUT:  // some adapters time out a chip that holds back
        return i2c::Status::no_acknowledge;
    case EIO: return i2c::Status::bus_error;
    case EOPNOTSUPP:  // past the adapter's quirks (its longest read, say)
    case EINVAL:      // a length the driver does not take
        return i2c::Status::refused;
    case ENODEV: return adapter_still_there ? i2c::Status::no_acknowledge : i2c::Status::gone;
    case ESHUTDOWN: return i2c::Status::gone;
    default: return i2c::Status::failed;
    }
}

i2c::Capabilities plain_capabilities(const std::string& adapter_name) {
    if (adapter_name.find("MCP2221") != std::string::npos)
        return i2c::Capabilities{true, mcp2221_report_data, mcp2221_report_data, false, false};
    return i2c::Capabilities{true, plain_read_max, plain_write_max, false};
}

std::string adapter_name(const std::string& device_path, const std::string& sys_root) {
    const std::string node = device_path.substr(device_path.find_last_of('/') + 1);
    std::string name = trimmed_first_line(sys_root + "/class/i2c-dev/" + node + "/name");
    if (name.empty()) name = trimmed_first_line(sys_root + "/bus/i2c/devices/" + node + "/name");
    return name;
}

i2c::Opened<LinuxI2cBus> LinuxI2cBus::open(const std::string& device_path, const std::string& sys_root) {
    Descriptor fd(::open(device_path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.is_open()) return {nullptr, device_path + ": " + std::strerror(errno)};
    unsigned long functions = 0;
    if (ioctl_retrying(fd.get(), I2C_FUNCS, &functions) < 0)
        return {nullptr, device_path + ": I2C_FUNCS: " + std::strerror(errno)};
    const bool plain = (functions & I2C_FUNC_I2C) != 0;
    const unsigned long smbus_needed =
        I2C_FUNC_SMBUS_READ_BYTE | I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
    if (!plain && (functions & smbus_needed) != smbus_needed)
        return {nullptr, device_path + ": the adapter offers neither plain I2C nor SMBus block transfers"};
    return {std::unique_ptr<LinuxI2cBus>(
                new LinuxI2cBus(std::move(fd), device_path, functions, adapter_name(device_path, sys_root))),
            {}};
}

LinuxI2cBus::LinuxI2cBus(Descriptor fd, std::string path, unsigned long functions, std::string name)
    : fd_(std::move(fd)), path_(std::move(path)), functions_(functions), name_(std::move(name)) {
    if ((functions_ & I2C_FUNC_I2C) != 0) {
        capabilities_ = plain_capabilities(name_);
    } else {
        capabilities_ = i2c::Capabilities{false, i2c::smbus_block_max, 1 + i2c::smbus_block_max, true};
    }
}

LinuxI2cBus::~LinuxI2cBus() = default;

i2c::Status LinuxI2cBus::fail(int error, const char* what) {
    last_error_ = std::string(what) + ": " + std::strerror(error);
    // The node goes with the adapter, before the kernel waits for this descriptor to close:
    // whatever the driver answered then, the adapter is gone.
    const bool still_there = ::access(path_.c_str(), F_OK) == 0;
    return still_there ? status_of_errno(error, true) : i2c::Status::gone;
}

i2c::Status LinuxI2cBus::transfer(std::span<i2c::Message> messages) {
    if (messages.empty()) return i2c::Status::failed;
    return capabilities_.smbus_block_only ? smbus(messages) : combined(messages);
}

i2c::Status LinuxI2cBus::combined(std::span<i2c::Message> messages) {
    if (messages.size() > I2C_RDWR_IOCTL_MAX_MSGS) return i2c::Status::failed;
    std::vector<i2c_msg> msgs(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        i2c::Message& m = messages[i];
        if (m.bytes.size() > rdwr_message_max) return i2c::Status::failed;
        msgs[i].addr = m.address;
        msgs[i].flags = is_read(m) ? I2C_M_RD : 0;
        msgs[i].len = static_cast<__u16>(m.bytes.size());
        msgs[i].buf = m.bytes.data();
    }
    i2c_rdwr_ioctl_data data{msgs.data(), static_cast<__u32>(msgs.size())};
    ++ioctls_;
    if (ioctl_retrying(fd_.get(), I2C_RDWR, &data) < 0) return fail(errno, "I2C_RDWR");
    return i2c::Status::ok;
}

i2c::Status LinuxI2cBus::select_slave(std::uint8_t address) {
    if (slave_ == address) return i2c::Status::ok;
    // I2C_SLAVE, not I2C_SLAVE_FORCE: a kernel driver that holds the address keeps it.
    if (ioctl_retrying(fd_.get(), I2C_SLAVE, static_cast<unsigned long>(address)) < 0) {
        return fail(errno, "I2C_SLAVE");
    }
    slave_ = address;
    return i2c::Status::ok;
}

i2c::Status LinuxI2cBus::smbus(std::span<i2c::Message> messages) {
    i2c_smbus_data block{};
    i2c_smbus_ioctl_data call{};
    call.data = &block;
    i2c::Message& first = messages[0];
    const bool two = messages.size() == 2;
    if (two && !is_read(first) && first.bytes.size() == 1 && is_read(messages[1]) &&
        messages[1].bytes.size() <= I2C_SMBUS_BLOCK_MAX && !messages[1].bytes.empty()) {
        call.read_write = I2C_SMBUS_READ;
        call.command = first.bytes[0];
        call.size = I2C_SMBUS_I2C_BLOCK_DATA;
        block.block[0] = static_cast<__u8>(messages[1].bytes.size());
    } else if (!two && is_read(first) && first.bytes.size() == 1) {
        call.read_write = I2C_SMBUS_READ;
        call.size = I2C_SMBUS_BYTE;
    } else if (!two && !is_read(first) && first.bytes.size() >= 2 && first.bytes.size() <= 1 + I2C_SMBUS_BLOCK_MAX) {
        call.read_write = I2C_SMBUS_WRITE;
        call.command = first.bytes[0];
        call.size = I2C_SMBUS_I2C_BLOCK_DATA;
        block.block[0] = static_cast<__u8>(first.bytes.size() - 1);
        std::copy(first.bytes.begin() + 1, first.bytes.end(), block.block + 1);
    } else {
        last_error_ = "SMBus cannot carry that transfer";
        return i2c::Status::failed;
    }
    if (const i2c::Status selected = select_slave(first.address); selected != i2c::Status::ok) return selected;
    ++ioctls_;
    if (ioctl_retrying(fd_.get(), I2C_SMBUS, &call) < 0) return fail(errno, "I2C_SMBUS");
    if (call.read_write == I2C_SMBUS_READ) {
        i2c::Message& into = two ? messages[1] : first;
        if (call.size == I2C_SMBUS_BYTE) {
            into.bytes[0] = block.byte;
        } else {
            std::copy(block.block + 1, block.block + 1 + into.bytes.size(), into.bytes.begin());
        }
    }
    return i2c::Status::ok;
}

}  // namespace cobaltine::linux_i2c
