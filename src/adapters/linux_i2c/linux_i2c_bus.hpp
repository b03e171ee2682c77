#pragma once
// A Linux I2C adapter through i2c-dev (/dev/i2c-N). Plain I2C adapters take each transfer
// as one I2C_RDWR ioctl of combined messages; SMBus-only adapters take the shapes that SMBus
// commands carry (receive byte, I2C block read and write) as I2C_SMBUS ioctls, one per
// transfer. What the adapter offers comes from I2C_FUNCS, its name from sysfs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "i2c/i2c_bus.hpp"
#include "services/descriptor.hpp"

namespace cobaltine::linux_i2c {

// What an errno of an i2c-dev ioctl means for the EEPROM work. ENODEV is "no such device":
// the adapter's when it has gone, but i2c-stub says it of an address nobody answers, so it
// counts as a not-acknowledge while the adapter is still there.
i2c::Status status_of_errno(int error, bool adapter_still_there = false);

// What a plain I2C adapter of that name takes. An MCP2221 carries one message in 60-byte
// reports, and hid-mcp2221 fails the longer ones: before its 2025 fix it takes only the
// chip's "all read" status on a read, never "more to come", and it fails a write whose
// engine is not idle after the first report. So an MCP2221 reads and writes at most 60 bytes
// a message. Nor does it ask whether the word address of a read was taken. Others start long and learn a shorter read
// if refused (eeprom_on_bus.hpp).
i2c::Capabilities plain_capabilities(const std::string& adapter_name);

// "/dev/i2c-3" -> "/sys/class/i2c-dev/i2c-3/name" (then /sys/bus/i2c/devices/i2c-3/name), trimmed;
// empty when neither is there.
std::string adapter_name(const std::string& device_path, const std::string& sys_root = "/sys");

class LinuxI2cBus final : public i2c::Bus {
public:
    static i2c::Opened<LinuxI2cBus> open(const std::string& device_path, const std::string& sys_root = "/sys");
    ~LinuxI2cBus() override;
    LinuxI2cBus(const LinuxI2cBus&) = delete;
    LinuxI2cBus& operator=(const LinuxI2cBus&) = delete;

    i2c::Status transfer(std::span<i2c::Message> messages) override;
    i2c::Capabilities capabilities() const override { return capabilities_; }
    std::string name() const override { return name_; }

    std::uint64_t ioctls() const { return ioctls_; }  // transfers carried, for the measurements
    const std::string& last_error() const { return last_error_; }

private:
    LinuxI2cBus(Descriptor fd, std::string path, unsigned long functions, std::string name);
    i2c::Status combined(std::span<i2c::Message> messages);
    i2c::Status smbus(std::span<i2c::Message> messages);
    i2c::Status fail(int error, const char* what);
    i2c::Status select_slave(std::uint8_t address);

    Descriptor fd_;
    std::string path_;
    unsigned long functions_;
    std::string name_;
    i2c::Capabilities capabilities_;
    int slave_ = -1;  // the address I2C_SLAVE last set
    std::uint64_t ioctls_ = 0;
    std::string last_error_;
};

}  // namespace cobaltine::linux_i2c
