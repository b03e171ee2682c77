#include "sim/chip_model.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "services/failure.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::sim {

namespace {

// The device-type code in a select's upper four bits.
constexpr std::uint8_t device_type_mask = 0xF0;

}  // namespace

std::optional<std::size_t> page_size(ChipType type, const ChipVariant& variant) {
    const std::size_t own = geometry(type).page;
    if (!variant.page) return own;
    if (chips::makes_page(type, *variant.page)) return *variant.page;
    return std::nullopt;
}

ChipModel::ChipModel(ChipType type, std::vector<std::uint8_t> contents, std::optional<Duration> write_cycle,
                     ChipVariant variant)
    : type_(type),
      geometry_(geometry(type)),
      page_(geometry_.page),
      write_cycle_(write_cycle.value_or(variant.write_cycle.value_or(geometry_.write_cycle))),
      select_bits_(variant.select_bits),
      write_protected_(variant.write_protected),
      data_refused_(variant.write_protected && variant.protected_data == ProtectedData::refused),
      max_khz_(variant.max_khz),
      contents_(std::move(contents)) {
    const auto page = page_size(type, variant);
    if (!page) fail_usage(std::string(geometry_.name) + " parts have no page of that size");
    page_ = *page;
    contents_.resize(geometry_.size, 0xFF);
}

void ChipModel::stick(std::uint32_t address, std::uint8_t value) { stuck_[wrap(address)] = value; }

bool ChipModel::decodes(std::uint8_t select) const {
    if ((select & device_type_mask) != wire::select_base) return false;
    // The 24C00 has no chip-address inputs at all.
    const bool pins_ignored =
        type_ == ChipType::c24c00 || (select_bits_ == SelectBits::ignored && geometry_.address_bytes == 1);
    if (pins_ignored) return true;
    const auto block_mask = static_cast<std::uint8_t>(((1u << geometry_.block_bits) - 1u) << 1);
    const auto pin_mask = static_cast<std::uint8_t>(0x0E & ~block_mask);
    return (select & pin_mask) == 0;
}

std::uint32_t ChipModel::block_of(std::uint8_t select) const {
    return (static_cast<std::uint32_t>(select) >> 1) & ((1u << geometry_.block_bits) - 1u);
}

// The page counter: the low bits move on, the page stays.
std::uint32_t ChipModel::next_in_page(std::uint32_t address) const {
    const auto mask = static_cast<std::uint32_t>(page_ - 1);
    return (address & ~mask) | ((address + 1) & mask);
}

bool ChipModel::start(std::uint8_t select, Instant now) {
    latched_.clear();  // a repeated START aborts a write that has not seen its STOP
    phase_ = Phase::idle;
    if (busy(now) || !decodes(select)) return false;
    block_ = block_of(select);
    if ((select & wire::read_bit) != 0) {
        pointer_ = wrap((block_ << low_bits()) | (pointer_ & low_mask()));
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
            pointer_ = wrap((block_ << 16) | (static_cast<std::uint32_t>(byte) << 8));
        } else {
            pointer_ = wrap((pointer_ & ~0xFFu) | byte);
        }
        if (++address_bytes_seen_ == geometry_.address_bytes) {
            phase_ = Phase::data;
            latch_cursor_ = pointer_;
        }
        return true;
    case Phase::data:
        if (data_refused_) return false;
        latched_[latch_cursor_] = byte;
        latch_cursor_ = next_in_page(latch_cursor_);
        return true;
    case Phase::idle:
    case Phase::reading:
    case Phase::read_ended: break;
    }
    return false;
}

std::uint8_t ChipModel::read(Acknowledge answer, Duration bit) {
    if (phase_ != Phase::reading) return 0xFF;
    const auto stuck = stuck_.find(pointer_);
    std::uint8_t value = stuck != stuck_.end() ? stuck->second : contents_[pointer_];
    // Too fast a clock: one byte in every bad_read_spacing has one bit wrong.
    constexpr unsigned bad_read_spacing = 61;
    const bool too_fast = max_khz_ && bit > Duration::zero() && bit * *max_khz_ < std::chrono::milliseconds(1);
    if (too_fast && ++fast_reads_ % bad_read_spacing == 0) value ^= static_cast<std::uint8_t>(1u << (fast_reads_ % 8));
    pointer_ = wrap(pointer_ + 1);
    if (answer == Acknowledge::last) phase_ = Phase::read_ended;
    return value;
}

void ChipModel::stop(Instant now) {
    phase_ = Phase::idle;
    if (write_protected_) latched_.clear();
    if (latched_.empty()) return;
    for (const auto& [cell, value] : latched_) {
        contents_[cell] = value;
        if (observer_) observer_(cell, value);
    }
    latched_.clear();
    pointer_ = latch_cursor_;
    busy_until_ = now + write_cycle_;
}

}  // namespace cobaltine::sim
