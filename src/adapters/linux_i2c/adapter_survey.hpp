#pragma once
// The Linux I2C adapters of this machine for `cobaltine ports`: every /dev/i2c-N, its name,
// whether it offers plain I2C or SMBus only, and which of the EEPROM addresses 50h-57h
// acknowledge. The probe is a one-byte read (SMBus receive byte): a zero-length write is a
// START, the select and a STOP, which some EEPROMs take for the start of a write, and not
// every adapter can send one; a read only moves the chip's address pointer.
#include <cstdint>
#include <string>
#include <vector>

namespace cobaltine::linux_i2c {

struct AdapterListing {
    std::string path;   // "/dev/i2c-1"
    std::string name;   // from sysfs
    std::string error;  // when it could not be opened
    bool smbus_only = false;
    std::vector<std::uint8_t> answering;  // 7-bit addresses among 50h-57h that acknowledged
};

// The i2c-N nodes of dev_dir in number order.
std::vector<std::string> adapter_paths(const std::string& dev_dir = "/dev");
std::vector<AdapterListing> survey_adapters(const std::string& dev_dir = "/dev", const std::string& sys_root = "/sys");

}  // namespace cobaltine::linux_i2c
