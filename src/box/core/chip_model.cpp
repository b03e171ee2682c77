#include "box/core/chip_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace cobaltine::box {

namespace {

constexpr std::array<ChipGeometry, 10> geometries{{
    {"24C00", 16, 1, 0},
    {"24C01", 128, 1, 0},
    {"24C02", 256, 1, 0},
    {"24C04", 512, 1, 1},
    {"24C08", 1024, 1, 2},
    {"24C16", 2048, 1, 3},
    {"24C32", 4096, 2, 0},
    {"24C64", 8192, 2, 0},
    {"24C128", 16384, 2, 0},
    {"24C256", 32768, 2, 0},
}};

constexpr std::uint8_t rw_bit = 0x01;

}  // namespace

const ChipGeometry& geometry(ChipType type) { return geometries.at(static_cast<std::size_t>(type)); }

std::optional<ChipType> chip_type_named(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        if (geometries[i].name == upper) return static_cast<ChipType>(i);
    }
    return std::nullopt;
}

ChipModel::ChipModel(ChipType type, std::vector<std::uint8_t> contents, Duration write_cycle)
    : type_(type), geometry_(geometry(type)), write_cycle_(write_cycle), contents_(std::move(contents)) {
    contents_.resize(geometry_.size, 0xFF);
}

void ChipModel::stick(std::uint32_t address, std::uint8_t value) { stuck_[wrap(address)] = value; }

bool ChipModel::decodes(std::uint8_t select) const {
    const auto block_mask = static_cast<std::uint8_t>(((1u << geometry_.block_bits) - 1u) << 1);
    const auto pin_mask = static_cast<std::uint8_t>(0x0E & ~block_mask);
    return (select & 0xF0) == 0xA0 && (select & pin_mask) == 0;
}

std::uint32_t ChipModel::block_of(std::uint8_t select) const {
    return (static_cast<std::uint32_t>(select) >> 1) & ((1u << geometry_.block_bits) - 1u);
}

bool ChipModel::start(std::uint8_t select, Instant now) {
    latched_.clear();  // a repeated START aborts a write that has not seen its STOP
    phase_ = Phase::idle;
    if (busy(now) || !decodes(select)) return false;
    if (geometry_.address_bytes == 1) block_ = block_of(select);
    if ((select & rw_bit) != 0) {
        if (geometry_.address_bytes == 1) pointer_ = wrap((block_ << 8) | (pointer_ & 0xFF));
        phase_ = Phase::reading;
    } else {
        address_bytes_seen_ = 0;
        phase_ = Phase::word_address;
    }
    return true;
}

bool ChipModel::write(std::uint8_t byte) {
    switch (phase_) {
    case Phase::word_address:
        if (geometry_.address_bytes == 1) {
            pointer_ = wrap((block_ << 8) | byte);
        } else if (address_bytes_seen_ == 0) {
            pointer_ = wrap(static_cast<std::uint32_t>(byte) << 8);
        } else {
            pointer_ = wrap((pointer_ & 0xFF00u) | byte);
        }
        if (++address_bytes_seen_ == geometry_.address_bytes) phase_ = Phase::data;
        return true;
    case Phase::data:
        latched_.push_back(byte);
        return true;
    case Phase::idle:
    case Phase::reading:
        break;
    }
    return false;
}

std::uint8_t ChipModel::read() {
    if (phase_ != Phase::reading) return 0xFF;
    const auto stuck = stuck_.find(pointer_);
    const std::uint8_t value = stuck != stuck_.end() ? stuck->second : contents_[pointer_];
    pointer_ = wrap(pointer_ + 1);
    return value;
}

void ChipModel::stop(Instant now) {
    phase_ = Phase::idle;
    if (latched_.empty()) return;
    for (const std::uint8_t value : latched_) {
        contents_[pointer_] = value;
        if (observer_) observer_(pointer_, value);
        pointer_ = wrap(pointer_ + 1);
    }
    latched_.clear();
    busy_until_ = now + write_cycle_;
}

}  // namespace cobaltine::box
