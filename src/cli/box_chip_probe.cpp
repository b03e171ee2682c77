#include "cli/box_chip_probe.hpp"

#include <string>

#include "wire/box_commands.hpp"

namespace cobaltine::cli {

namespace {

std::string bytes_of(std::initializer_list<std::uint8_t> values) {
    std::string out;
    for (const std::uint8_t v : values) out += static_cast<char>(v);
    return out;
}

}  // namespace

void BoxChipProbe::reach(const ProbeAt& at) {
    const auto block = static_cast<unsigned>(at.block);
    const std::uint8_t mode = !at.two_byte ? wire::one_byte_mode : block != 0 ? wire::wide_mode : wire::two_byte_mode;
    if (mode_ != mode) {
        target_.send(bytes_of({wire::cmd_type, mode}));
        mode_ = mode;
    }
    if (mode == wire::two_byte_mode) return;  // the select stays the base there
    const std::uint8_t select = at.two_byte ? wire::wide_block_select(block) : wire::block_select(block);
    if (select_ != select) {
        target_.send(bytes_of({wire::cmd_select, select}));
        select_ = select;
    }
}

void BoxChipProbe::send_address(char command, const ProbeAt& at) {
    reach(at);
    std::string bytes{command, static_cast<char>(at.address & 0xFF)};
    if (at.two_byte) bytes += static_cast<char>((at.address >> 8) & 0xFF);
    target_.send(bytes);
}

ProbeAnswer BoxChipProbe::answer() {
    const int byte = target_.receive();
    if (byte == no_answer) return {ProbeAnswer::Kind::silent, std::nullopt, std::nullopt};
    return {ProbeAnswer::Kind::answered, byte, std::nullopt};
}

ProbeAnswer BoxChipProbe::read(const ProbeAt& at) {
    send_address(static_cast<char>(wire::cmd_read), at);
    return answer();
}

ProbeAnswer BoxChipProbe::write(const ProbeAt& at, int value) {
    send_address(static_cast<char>(wire::cmd_write), at);
    target_.send(std::string(1, static_cast<char>(value)));
    return answer();
}

}  // namespace cobaltine::cli
