#pragma once
// The 24Cxx work over any i2c::Bus: sequential reads cut to what the adapter and the chip's
// addressing allow, page writes followed by acknowledge polling and a read-back.
//
// Timing: after a page write the chip runs its write cycle (5 ms, 10 ms on older parts, by
// the makers' datasheets) and acknowledges nothing meanwhile. The page's read-back is tried
// until the chip takes its select, at most every poll_spacing, for at most poll_limit;
// never a fixed sleep.
//
// A chip that does not acknowledge reads FFh, as with a box, and the outcome says so.
//
// Drivers tell a missing acknowledge in their own ways (ENXIO, EREMOTEIO, ETIMEDOUT, and EIO
// where the driver cannot tell it from other faults): polling counts each as "still busy".
//
// A read refused for its length (EOPNOTSUPP or EINVAL; or EIO when a read of
// safe_read_length right after does not repeat it) goes on at a length that works, halving
// from the refused one; that length holds for the rest of this object's runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i2c/eeprom_geometry.hpp"
#include "i2c/i2c_bus.hpp"
#include "services/clock.hpp"

namespace cobaltine::i2c {

inline constexpr Duration poll_limit = std::chrono::milliseconds(25);  // over the 10 ms cycle, with room
inline constexpr Duration poll_spacing = std::chrono::microseconds(500);

inline constexpr std::string_view smbus_two_byte_refusal = "this adapter cannot address a 24C32 or larger (SMBus only)";

// The SMBus I2C block transfers carry at most this many data bytes.
inline constexpr std::size_t smbus_block_max = 32;
// A read length every adapter takes, to tell a read refused for its length from a bus fault.
inline constexpr std::size_t safe_read_length = smbus_block_max;

enum class Outcome {
    ok,
    refused,      // the chip took its select but not the data: its WP pin high (as ST's parts
                  // answer then); the bytes are the cells as they read after
    no_chip,      // the select was not acknowledged: those bytes read FFh
    still_busy,   // the chip did not answer within poll_limit after a write
    gone,         // the adapter went away
    failed,       // the adapter failed otherwise
    unsupported,  // the adapter cannot address this type at all
};

struct RunResult {
    Outcome outcome = Outcome::ok;
    std::vector<std::uint8_t> bytes;  // read: the cells; write: each cell as read back
};

class EepromOnBus {
public:
    EepromOnBus(Bus& bus, EepromGeometry geometry, Clock& clock);

    const EepromGeometry& geometry() const { return geometry_; }
    // Why this adapter cannot address the type, if it cannot.
    std::optional<std::string_view> unsupported_reason() const;
    // The longest run one bus transfer reads from address.
    std::size_t read_run_limit(std::uint32_t address) const;
    // The longest run one page write carries from address.
    std::size_t write_run_limit(std::uint32_t address) const;

    // Any run inside the chip; split into transfers as the limits above say.
    RunResult read(std::uint32_t address, std::size_t count);
    // Any run inside the chip; one page write, polling and read-back per page.
    RunResult write(std::uint32_t address, std::span<const std::uint8_t> data);

private:
    Status read_chunk(std::uint32_t address, std::span<std::uint8_t> into);
    Status read_transfer(std::uint32_t address, std::span<std::uint8_t> into);
    Status probe(std::uint32_t address);
    Status read_shorter(std::uint32_t address, std::span<std::uint8_t> into, Status refusal);
    Outcome write_page(std::uint32_t address, std::span<const std::uint8_t> data, std::span<std::uint8_t> read_back);
    Outcome poll(std::uint32_t address, std::span<std::uint8_t> read_back);

    Bus& bus_;
    EepromGeometry geometry_;
    Clock& clock_;
    Capabilities capabilities_;
    std::size_t read_limit_;  // capabilities_.max_read, or the length learned since
};

// The worse of two outcomes, so a run reports its worst step.
Outcome worse(Outcome a, Outcome b);
Outcome outcome_of(Status status);

}  // namespace cobaltine::i2c
