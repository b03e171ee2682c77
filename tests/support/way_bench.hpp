#pragma once
// One chip reached each way the command line reaches a chip: the built-in box (plain, and
// speaking the fast link) and the chip model behind each direct adapter's own code. A folder
// holds the chip's image and the test's files; every run is on virtual clocks.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "support/cli_run.hpp"
#include "support/device_rig.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {

enum class Way { box, fast_box, i2c, ch341a };
inline constexpr Way every_way[] = {Way::box, Way::fast_box, Way::i2c, Way::ch341a};

inline const char* way_name(Way way) {
    switch (way) {
    case Way::box: return "box";
    case Way::fast_box: return "fast box";
    case Way::i2c: return "i2c model";
    case Way::ch341a: return "ch341a model";
    }
    return "";
}

class WayBench {
public:
    WayBench(Way way, DeviceType type, std::string chip = {}) : way_(way), type_(type) {
        chip.resize(size(), '\xFF');
        dir_.write("chip.bin", chip);
    }

    std::size_t size() const { return static_cast<std::size_t>(device_type_info(type_).end_address + 1); }
    std::string port() const {
        const std::string chip = "chip=" + chip_name(type_) + ",image=" + file("chip.bin");
        switch (way_) {
        case Way::box: return "sim:timing=fast," + chip;
        case Way::fast_box: return "sim:timing=fast,fast," + chip;
        case Way::i2c: return "i2c:model," + chip;
        case Way::ch341a: return "ch341a:model," + chip;
        }
        return {};
    }
    std::string type_name() const { return chip_name(type_); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, std::string_view bytes) const { dir_.write(name, bytes); }
    std::string read(const std::string& name) const { return dir_.read(name); }
    bool exists(const std::string& name) const { return dir_.exists(name); }
    std::string chip() const { return dir_.read("chip.bin"); }
    const TempDir& dir() const { return dir_; }

    // A device subcommand on the bench's port, quiet, with the environment given.
    CliRun device(const std::string& command, const std::vector<std::string>& more = {},
                  std::map<std::string, std::string> environment = {}) const {
        std::vector<std::string> arguments{command, "--port", port(), "--type", type_name(), "-q"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_cli(arguments, std::move(environment));
    }

private:
    Way way_;
    DeviceType type_;
    TempDir dir_{"cobaltine-bench"};
};

}  // namespace cobaltine::testing
