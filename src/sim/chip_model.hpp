#pragma once
// A 24Cxx serial EEPROM seen from the I2C bus, one transaction step at a time, as the
// makers' datasheets describe it.
//
// The master opens a transaction with START (or a repeated START) and a device-select
// byte 1010 b3 b2 b1 R/W. Of b3..b1 the low 0 to 3 bits are block bits (the upper address
// bits of the 24C04/08/16, address bits 16 and 17 of the 24CM01/02); the rest are chip-address pins, tied low in the
// box, so a select with one of them set finds no chip, unless the chip does not look at them (the 24C00 never does;
// some makers' 24C01 to 24C08 do not: SelectBits::ignored).
//
// After a write select come the word address bytes (one, or two high byte first) and then
// data bytes. They are latched in the page of the word address: only the low address bits
// count, so a write wraps inside its page and bytes past the page overwrite its start. The
// latched bytes are written in one write cycle at STOP; a repeated START drops them. The
// 24C00 has no page write: each data byte replaces the one latched before it. After the
// write the address pointer is the one after the last byte, wrapped inside the page too;
// the 24C00 leaves it on the cell written. During the write cycle the chip acknowledges
// nothing (the master polls with selects).
//
// After a read select every byte read comes from the address pointer, which then moves on,
// rolling over from the last cell to 0. The master acknowledges each byte it wants to be
// followed by another; its not-acknowledge ends the read, and the bus then reads FFh.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "chips/chip_catalogue.hpp"
#include "services/clock.hpp"

namespace cobaltine::sim {

// The types and their facts are the catalogue's.
using chips::ChipType;
using ChipGeometry = chips::Chip;
constexpr const ChipGeometry& geometry(ChipType type) { return chips::chip(type); }
using chips::chip_type_named;  // "24c02", any case

// The longest write cycle of the types to 24C512 (the 24C00's is shorter, the 24CM02's longer).
inline constexpr Duration write_cycle_time = chips::chip(ChipType::c24c512).write_cycle;

// Where makers' parts of one type differ.
enum class SelectBits { pins, ignored };  // chip-address bits compared with the pins, or don't care
// How a part with its WP pin high answers a write's data bytes: it acknowledges them and drops
// them (Microchip's parts), or acknowledges none of them (ST's M24C01 to M24C16, their WC input).
enum class ProtectedData { acknowledged, refused };
struct ChipVariant {
    SelectBits select_bits = SelectBits::pins;
    std::optional<std::size_t> page;  // another page size than the type's, as a maker's part has
    // The WP pin tied high: the chip acknowledges every write and its data, then starts no
    // write cycle, so nothing changes and the next select is acknowledged at once.
    bool write_protected = false;
    ProtectedData protected_data = ProtectedData::acknowledged;
    // A longer write cycle than the type's (some makers' parts take up to 10 ms).
    std::optional<Duration> write_cycle = std::nullopt;
    // The fastest clock the part is rated for: above it a read now and then returns a byte
    // with one bit wrong, as a part driven too fast does.
    std::optional<unsigned> max_khz = std::nullopt;
};

// The variant's page size for the type; nullopt when no maker's part of the type has it.
std::optional<std::size_t> page_size(ChipType type, const ChipVariant& variant);

// The master's answer to a byte it read.
enum class Acknowledge { more, last };

class ChipModel {
public:
    // Called for every cell that a write cycle changes, so the contents can be kept on disk.
    using WriteObserver = std::function<void(std::uint32_t address, std::uint8_t value)>;

    // contents: size() bytes (padded with FFh or cut when they are not). write_cycle: the
    // type's own unless given. A variant the type has no parts of throws a usage Failure.
    ChipModel(ChipType type, std::vector<std::uint8_t> contents, std::optional<Duration> write_cycle = std::nullopt,
              ChipVariant variant = {});

    ChipType type() const { return type_; }
    std::size_t size() const { return contents_.size(); }
    std::size_t page() const { return page_; }
    Duration write_cycle() const { return write_cycle_; }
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
    // A byte to the master in a read transaction (FFh, the idle bus, outside one); the
    // master's answer to it says whether another follows. bit: the master's SCL period (zero:
    // no bus time, as the fast timing has).
    std::uint8_t read(Acknowledge answer, Duration bit = Duration::zero());
    // The same, acknowledged by the master.
    std::uint8_t read() { return read(Acknowledge::more); }
    // STOP: commits the latched data bytes and starts the write cycle.
    void stop(Instant now);

private:
    enum class Phase { idle, word_address, data, reading, read_ended };
    std::uint32_t wrap(std::uint32_t address) const { return address & static_cast<std::uint32_t>(size() - 1); }
    std::uint32_t next_in_page(std::uint32_t address) const;  // the 24C00: address itself
    // The address bits below the select's block bits: the low byte, or both address bytes.
    int low_bits() const { return 8 * geometry_.address_bytes; }
    std::uint32_t low_mask() const { return (1u << low_bits()) - 1u; }
    std::uint32_t block_of(std::uint8_t select) const;

    ChipType type_;
    ChipGeometry geometry_;
    std::size_t page_;
    Duration write_cycle_;
    SelectBits select_bits_;
    bool write_protected_;
    bool data_refused_;  // the WP pin high, the data bytes not acknowledged
    std::optional<unsigned> max_khz_;
    unsigned fast_reads_ = 0;  // bytes read above max_khz_, for which of them go wrong
    std::vector<std::uint8_t> contents_;
    std::map<std::uint32_t, std::uint8_t> stuck_;
    WriteObserver observer_;

    Phase phase_ = Phase::idle;
    int address_bytes_seen_ = 0;
    std::uint32_t pointer_ = 0;
    std::uint32_t block_ = 0;
    std::map<std::uint32_t, std::uint8_t> latched_;  // cell -> byte, inside one page
    std::uint32_t latch_cursor_ = 0;                 // where the next data byte goes
    Instant busy_until_{Instant::min()};
};

}  // namespace cobaltine::sim
