#include "support/device_rig.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "app/device_types.hpp"
#include "services/text.hpp"
#include "support/log_line.hpp"

namespace cobaltine::testing {

std::string chip_name(DeviceType type) {
    std::string name(device_type_info(type).name);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string hex2(int byte) {
    std::string digits = hex_text(byte & 0xFF);
    return digits.size() == 1 ? "0" + digits : digits;
}

std::filesystem::path DeviceRig::make_image(const TempDir& folder, const DeviceSetup& setup) {
    std::string contents = setup.chip;
    contents.resize(static_cast<std::size_t>(device_type_info(setup.type).end_address + 1), '\xFF');
    folder.write("chip.bin", contents);
    return folder.path() / "chip.bin";
}

DeviceRig::DeviceRig(DeviceSetup setup)
    : image_(make_image(image_folder_, setup)),
      rig({.com1 =
               "timing=fast,chip=" + chip_name(setup.type) + ",image=" + image_.string() + "," + setup.box_options}) {
    rig.start_up();
    rig.type_line("T");
    rig.type(type_key(setup.type));
    rig.menu_pass();
    log_mark_ = rig.log_lines().size();
    if (log_mark_ != commands_before_run) throw std::logic_error("the type selection did not reach the box");
}

std::string DeviceRig::drop_after_run_commands(int k) { return "drop=" + std::to_string(commands_before_run + k); }

void DeviceRig::run(std::string_view choice, std::string_view typed_ahead, std::string on_wait) {
    log_mark_ = rig.log_lines().size();
    run_started_ = rig.seconds();
    rig.type_line(choice);
    rig.type(typed_ahead);
    rig.terminal.push_key_on_wait(std::move(on_wait));
    rig.menu_pass();
}

std::vector<std::string> DeviceRig::run_log() const {
    std::vector<std::string> lines = rig.log_lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(log_mark_));
    return lines;
}

std::vector<double> DeviceRig::run_times() const {
    std::vector<double> times;
    const std::vector<std::string> lines = rig.timed_log_lines();
    for (std::size_t i = log_mark_; i < lines.size(); ++i) times.push_back(std::stod(lines[i]));
    return times;
}

int DeviceRig::end_address() const { return rig.session.state.end_address(); }

std::string DeviceRig::status(int r) const {
    std::string text = rig.console.screen().row_codes(r).substr(50, 21);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string DeviceRig::counter() const { return rig.console.screen().row_codes(9).substr(73, 4); }

std::vector<std::string> read_pass_lines(DeviceType type, std::string_view chip, int from, int to, bool verify_form) {
    const bool two_byte = device_type_info(type).addressing == AddressingClass::two_byte;
    std::vector<std::string> lines;
    for (int address = from; address <= to; ++address) {
        if (!two_byte && address % 256 == 0 && address > 0) {
            if (verify_form) lines.push_back(sent(0xFF).no_answer());
            lines.push_back(block_select(address).no_answer());
        }
        const auto index = static_cast<std::size_t>(address);
        const int answer = index < chip.size() ? static_cast<unsigned char>(chip[index]) : 0xFF;
        lines.push_back(read_at(type, address).answer(answer));
    }
    return lines;
}

}  // namespace cobaltine::testing
