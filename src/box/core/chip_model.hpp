#pragma once
// A 24Cxx serial EEPROM seen from the I2C bus, one transaction step at a time.
//
// The master opens a transaction with START (or a repeated START) and a device-select
// byte 1010 b3 b2 b1 R/W. Of b3..b1 the low 0 to 3 bits are block bits (the upper address
// bits of the 24C04/08/16); the rest are chip-address pins, tied low in the box, so a select
// with one of them set finds no chip. After a write select come the word address bytes (one,
// or two high byte first) and then data bytes, which are latched and written only at STOP;
// a repeated START drops them. Each data byte goes to the next address, wrapping inside the
// chip: there are no pages. After a read select every byte read comes from the address
// pointer, which then moves on, wrapping the same way. A STOP after data starts the write
// cycle, during which the chip acknowledges nothing (the master polls with selects).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "services/clock.hpp"

namespace cobaltine::box {

enum class ChipType { c24c00, c24c01, c24c02, c24c04, c24c08, c24c16, c24c32, c24c64, c24c128, c24c256 };

struct ChipGeometry {
    std::string_view name;  // "24C02"
    std::size_t size;       // bytes
    int address_bytes;      // word address bytes on I2C: 1 or 2
    int block_bits;         // select bits 3..1 used as upper address bits: 0 to 3
};

const ChipGeometry& geometry(ChipType type);
std::optional<ChipType> chip_type_named(std::string_view name);  // "24c02", any case

inline constexpr Duration write_cycle_time = std::chrono::milliseconds(5);

class ChipModel {
public:
    // Called for every cell that a write cycle changes, so the contents can be kept on disk.
    using WriteObserver = std::function<void(std::uint32_t address, std::uint8_t value)>;

    // contents: size() bytes (padded with FFh or cut when they are not).
    ChipModel(ChipType type, std::vector<std::uint8_t> contents, Duration write_cycle = write_cycle_time);

    ChipType type() const { return type_; }
    std::size_t size() const { return contents_.size(); }
    const std::vector<std::uint8_t>& contents() const { return contents_; }
    void on_write(WriteObserver observer) { observer_ = std::move(observer); }
    // A cell that always reads value, whatever is written to it.
    void stick(std::uint32_t address, std::uint8_t value);

    // Whether this type answers to the select byte when idle (R/W bit ignored).
    bool decodes(std::uint8_t select) const;
    bool busy(Instant now) const { return now < busy_until_; }
    std::uint32_t pointer() const { return pointer_; }

    // START or repeated START with the device-select byte; true when acknowledged.
    bool start(std::uint8_t select, Instant now);
    // A byte from the master in a write transaction; true when acknowledged.
    bool write(std::uint8_t byte);
    // A byte to the master in a read transaction (FFh, the idle bus, outside one).
    std::uint8_t read();
    // STOP: commits the latched data bytes and starts the write cycle.
    void stop(Instant now);

private:
    enum class Phase { idle, word_address, data, reading };
    std::uint32_t wrap(std::uint32_t address) const { return address & static_cast<std::uint32_t>(size() - 1); }
    std::uint32_t block_of(std::uint8_t select) const;

    ChipType type_;
    ChipGeometry geometry_;
    Duration write_cycle_;
    std::vector<std::uint8_t> contents_;
    std::map<std::uint32_t, std::uint8_t> stuck_;
    WriteObserver observer_;

    Phase phase_ = Phase::idle;
    int address_bytes_seen_ = 0;
    std::uint32_t pointer_ = 0;
    std::uint32_t block_ = 0;
    std::vector<std::uint8_t> latched_;
    Instant busy_until_{Instant::min()};
};

}  // namespace cobaltine::box
