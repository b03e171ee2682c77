#include "sim/chip_socket.hpp"

#include <fstream>
#include <sstream>

namespace cobaltine::box {

namespace {

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

ChipSocket::ChipSocket(const BoxOptions& options, std::optional<Duration> write_cycle)
    : options_(options), write_cycle_(write_cycle) {
    said_ = "\n";  // no look yet: the first one always builds
    look();
}

// A file that is missing or names no type is an empty socket.
bool ChipSocket::look() {
    std::string said;
    if (options_.socket.empty()) {
        said = options_.chip ? std::string(geometry(*options_.chip).name) : "empty";
    } else {
        std::ifstream file(options_.socket);
        std::ostringstream text;
        text << file.rdbuf();
        said = trimmed(text.str());
    }
    if (said == said_) return false;
    said_ = said;
    put_in(options_.socket.empty() ? options_.chip : chip_type_named(said));
    return true;
}

void ChipSocket::put_in(std::optional<ChipType> type) {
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

}  // namespace cobaltine::box
