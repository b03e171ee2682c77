#pragma once
// A rig for the device commands: the box on COM1 holds a chip of the chosen type with known
// contents, the program has started up and selected that type with "T", and each command
// run keeps its own slice of the box log.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/device_types.hpp"
#include "support/rig.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {

struct DeviceSetup {
    DeviceType type = DeviceType::c24c02;
    std::string box_options{};  // added to "timing=fast,chip=..." (a later option wins)
    std::string chip{};         // the chip's first bytes; the rest reads FFh
};

class DeviceRig {
public:
    explicit DeviceRig(DeviceSetup setup);
    DeviceRig(const DeviceRig&) = delete;
    DeviceRig& operator=(const DeviceRig&) = delete;

    // Commands the box carries out before a run: those of start-up, "N" and "T" of the type
    // selection. For drop=N: drop_after_run_commands(k) keeps the first k of the run answered.
    static constexpr int commands_before_run = static_cast<int>(start_up_log_lines) + 2;
    static std::string drop_after_run_commands(int k);

    // Types the choice and Enter and the keys typed ahead, and runs one pass of the main
    // loop; the key on_wait is typed only once the program waits for a key.
    void run(std::string_view choice, std::string_view typed_ahead = {}, std::string on_wait = " ");

    std::vector<std::string> run_log() const;  // the box log of the last run, its "N" first
    std::vector<double> run_times() const;     // the virtual times of those lines
    double run_started() const { return run_started_; }
    double seconds() const { return rig.seconds(); }
    std::string chip() { return rig.box(1).chip_contents(); }
    int end_address() const;
    std::string row(int r) const { return rig.row(r); }
    // The 21 columns 51 to 71 of a StatusArea row, trimmed.
    std::string status(int r) const;
    std::string counter() const;  // the four digits of the AddressCounter

private:
    static std::filesystem::path make_image(const TempDir& folder, const DeviceSetup& setup);

    TempDir image_folder_{"cobaltine-chip"};
    std::filesystem::path image_;

public:
    Rig rig;

private:
    std::size_t log_mark_ = 0;
    double run_started_ = 0;
};

// The box's chip name of a type ("24c04").
std::string chip_name(DeviceType type);

// What the log shows for reading addresses from..to in one run that began at block 0: the
// "R" lines in the type's address form (answered by the chip bytes given, FFh past them)
// and the block selects, FFh in front of each in Verify's form.
std::vector<std::string> read_pass_lines(DeviceType type, std::string_view chip, int from, int to,
                                         bool verify_form = false);

// Two upper-case hex digits.
std::string hex2(int byte);

}  // namespace cobaltine::testing
