#include "adapters/linux_i2c/adapter_survey.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "adapters/linux_i2c/linux_i2c_bus.hpp"
#include "i2c/eeprom_geometry.hpp"

namespace cobaltine::linux_i2c {

namespace {

constexpr std::string_view node_prefix = "i2c-";

std::optional<int> adapter_number(std::string_view file_name) {
    if (!file_name.starts_with(node_prefix)) return std::nullopt;
    file_name.remove_prefix(node_prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(file_name.data(), file_name.data() + file_name.size(), number);
    if (error != std::errc{} || end != file_name.data() + file_name.size() || file_name.empty()) return std::nullopt;
    return number;
}

}  // namespace

std::vector<std::string> adapter_paths(const std::string& dev_dir) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dev_dir, error)) {
        const std::string file = entry.path().filename().string();
        if (const auto number = adapter_number(file)) found.emplace_back(*number, entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

std::vector<AdapterListing> survey_adapters(const std::string& dev_dir, const std::string& sys_root) {
    std::vector<AdapterListing> listings;
    for (const std::string& path : adapter_paths(dev_dir)) {
        AdapterListing listing{path, adapter_name(path, sys_root), {}, false, {}};
        auto opened = LinuxI2cBus::open(path, sys_root);
        if (!opened.bus) {
            listing.error = opened.problem;
        } else {
            listing.smbus_only = opened.bus->capabilities().smbus_block_only;
            for (std::uint8_t address = i2c::eeprom_base_address; address < i2c::eeprom_base_address + 8; ++address) {
                i2c::Message probe{address, i2c::Message::Direction::read, std::vector<std::uint8_t>(1)};
                if (opened.bus->transfer(std::span(&probe, 1)) == i2c::Status::ok) listing.answering.push_back(address);
            }
        }
        listings.push_back(std::move(listing));
    }
    return listings;
}

}  // namespace cobaltine::linux_i2c
