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
//
// A transfer that failed in a way that may not repeat (an EIO from a bus glitch, a USB stall,
// an adapter failure) is tried again, transfer_tries in all, transfer_retry_pause apart: a
// read of the same cells, or a page write of the same bytes followed by its polling and
// read-back as ever. Both are idempotent. Never tried again: a refused length (it has its
// own way on), a gone adapter, a missing acknowledge (no chip, or a busy one while polling,
// where an EIO may be one too), and a time-out (Status::timeout): its reply may still be on
// its way, and a CH341A's replies carry nothing that tells whose they are, so the next
// transfer could take it as its own.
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

inline constexpr int transfer_tries = 3;
inline constexpr Duration transfer_retry_pause = std::chrono::milliseconds(10);

inline constexpr std::string_view smbus_two_byte_refusal = "this adapter cannot address a 24C32 or larger (SMBus only)";

// The SMBus I2C block transfers carry at most this many data bytes.
inline constexpr std::size_t smbus_block_max = 32;
// A read length every adapter takes, to tell a read refused for its length from a bus fault.
inline constexpr std::size_t safe_read_length = smbus_block_max;

// Whether an EIO may be a busy chip's refusal (acknowledge polling), and so no fault.
enum class Eio { fault, may_be_busy };

// The transfer, made again while it fails in a way that may pass (above), transfer_tries in
// all; retried counts it once when it was made again.
Status transfer_with_retries(Bus& bus, Clock& clock, std::span<Message> messages, Eio eio, int& retried);

struct RunResult {
    Status outcome = Status::ok;
    std::vector<std::uint8_t> bytes;  // read: the cells; write: each cell as read back
    // Where no chip acknowledged first, when a transfer of the run went unacknowledged.
    std::optional<std::uint32_t> silent_at;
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

    // The transfers that were tried again, each counted once, over this object's runs.
    int transfers_retried() const { return transfers_retried_; }

private:
    Status carry(std::span<Message> messages, Eio eio);
    Status read_chunk(std::uint32_t address, std::span<std::uint8_t> into, Eio eio);
    Status read_transfer(std::uint32_t address, std::span<std::uint8_t> into, Eio eio);
    Status probe(std::uint32_t address);
    Status read_shorter(std::uint32_t address, std::span<std::uint8_t> into, Status refusal, Eio eio);
    Status write_page(std::uint32_t address, std::span<const std::uint8_t> data, std::span<std::uint8_t> read_back);
    Status poll(std::uint32_t address, std::span<std::uint8_t> read_back);

    Bus& bus_;
    EepromGeometry geometry_;
    Clock& clock_;
    Capabilities capabilities_;
    std::size_t read_limit_;  // capabilities_.max_read, or the length learned since
    int transfers_retried_ = 0;
};

// The worse of two outcomes, so a run reports its worst step.
Status worse(Status a, Status b);
Status outcome_of(Status status);

}  // namespace cobaltine::i2c
