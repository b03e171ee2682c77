// The parts of the Linux adapter that need no device: errno meanings, sysfs names, the
// order of the /dev nodes. Files stand in for both trees; nothing here opens a device.
#include <gtest/gtest.h>
#include <cerrno>

#include "adapters/linux_i2c/adapter_survey.hpp"
#include "adapters/linux_i2c/linux_i2c_bus.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::i2c {
namespace {

TEST(LinuxI2cBus, MapsTheKernelsFaultCodes) {
    const std::pair<int, Status> cases[] = {
        {ENXIO, Status::no_acknowledge}, {EREMOTEIO, Status::no_acknowledge}, {ETIMEDOUT, Status::no_acknowledge},
        {ENODEV, Status::gone},          {ESHUTDOWN, Status::gone},           {EIO, Status::bus_error},
        {EOPNOTSUPP, Status::refused},   {EINVAL, Status::refused},           {EAGAIN, Status::failed},
    };
    for (const auto& [error, status] : cases) EXPECT_EQ(linux_i2c::status_of_errno(error), status) << error;
}

TEST(LinuxI2cBus, AnMcp2221CarriesOneReportAMessage) {
    const Capabilities mcp2221 = linux_i2c::plain_capabilities("MCP2221 usb-i2c bridge");
    EXPECT_EQ(mcp2221.max_read, 60U);
    EXPECT_EQ(mcp2221.max_write, 60U);
    EXPECT_FALSE(mcp2221.first_message_refusal_seen);
    for (const char* other : {"i2c-ch341-usb", "i2c-tiny-usb at bus 001 device 004"}) {
        EXPECT_GT(linux_i2c::plain_capabilities(other).max_read, 256U) << other;
        EXPECT_EQ(linux_i2c::plain_capabilities(other).max_write, 256U + 2) << other;
        EXPECT_TRUE(linux_i2c::plain_capabilities(other).first_message_refusal_seen) << other;
    }
}

TEST(LinuxI2cBus, TakesTheAdaptersNameFromSysfs) {
    TempDir sys;
    std::filesystem::create_directories(sys.path() / "class/i2c-dev/i2c-0");
    std::filesystem::create_directories(sys.path() / "bus/i2c/devices/i2c-0");
    std::filesystem::create_directories(sys.path() / "bus/i2c/devices/i2c-7");
    sys.write("class/i2c-dev/i2c-0/name", "MCP2221 usb-i2c bridge\n");
    sys.write("bus/i2c/devices/i2c-0/name", "not this one\n");
    sys.write("bus/i2c/devices/i2c-7/name", "SMBus stub driver  \n");
    EXPECT_EQ(linux_i2c::adapter_name("/dev/i2c-0", sys.str()), "MCP2221 usb-i2c bridge");
    EXPECT_EQ(linux_i2c::adapter_name("/dev/i2c-7", sys.str()), "SMBus stub driver");
    EXPECT_EQ(linux_i2c::adapter_name("/dev/i2c-9", sys.str()), "");
}

TEST(AdapterSurvey, ListsTheNodesInNumberOrder) {
    TempDir dev;
    for (const char* name : {"i2c-10", "i2c-2", "i2c-", "i2c-x", "i2c-3a", "ttyS0", "i2c-0"}) dev.write(name, "");
    EXPECT_EQ(linux_i2c::adapter_paths(dev.str()),
              (std::vector<std::string>{dev.file("i2c-0"), dev.file("i2c-2"), dev.file("i2c-10")}));
    EXPECT_TRUE(linux_i2c::adapter_paths(dev.file("missing")).empty());
}

}  // namespace
}  // namespace cobaltine::i2c
