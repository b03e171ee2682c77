#include "sim/chip_socket.hpp"

#include <fstream>
#include <sstream>

namespace cobaltine::sim {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

ChipSocket::ChipSocket(const BoxOptions& options, std::optional<Duration> write_cycle)
    : options_(options), write_cycle_(write_cycle) {
    put_in(in_socket());
}

// A file that is missing or names no type is an empty socket.
std::optional<ChipType> ChipSocket::in_socket() const {
    if (options_.socket.empty()) return options_.chip;
    std::ifstream file(options_.socket);
    std::ostringstream text;
    text << file.rdbuf();
    return chip_type_named(trimmed(text.str()));
}

bool ChipSocket::look() {
    const std::optional<ChipType> now = in_socket();
    if (now == type_) return false;
    put_in(now);
    return true;
}

void ChipSocket::put_in(std::optional<ChipType> type) {
    type_ = type;
    chip_.reset();
    image_.reset();
    if (!type) return;
    std::vector<std::uint8_t> contents;
    if (!options_.image.empty()) {
        image_.emplace(options_.image, geometry(*type).size);
        contents = image_->initial_contents();
    }
    chip_.emplace(*type, std::move(contents), write_cycle_, options_.variant);
    for (const auto& [address, value] : options_.stuck)
        if (address < chip_->size()) chip_->stick(address, value);
    if (image_) chip_->on_write([this](std::uint32_t address, std::uint8_t value) { image_->store(address, value); });
}

std::optional<ChipModel> ChipSocket::take_chip() { return std::move(chip_); }

}  // namespace cobaltine::sim
