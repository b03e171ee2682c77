#pragma once
// A number that moves on for each chip, written into the image at a fixed place, and the
// state file that keeps the next one. A number is taken (the file holding the one after it,
// written whole and synced) before its chip's first write, so that no number ever reaches two
// chips, whatever ends the process.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace cobaltine::cli {

enum class SerialFormat { le, be, bcd, dec, hex };

// --serial ADDR:LEN[:START[:STEP]][:FORMAT]
struct SerialField {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::uint64_t start = 0;
    std::uint64_t step = 1;
    SerialFormat format = SerialFormat::le;
    bool operator==(const SerialField&) const = default;
};

// Throws a usage Failure saying what is wrong.
SerialField parse_serial_field(std::string_view text);

// The LEN bytes of the number in its format; nullopt when it does not fit.
std::optional<std::string> serial_bytes(const SerialField& field, std::uint64_t number);

// The numbers of one run, shared by its ports. The state file holds the next number in
// decimal; without it numbering begins at START. Another run on the same file at the same
// time is refused (a lock beside it, held for the run).
class SerialCounter {
public:
    // Throws Failure (file) when the file cannot be read, holds no number, or is in use.
    SerialCounter(const SerialField& field, std::string path);
    ~SerialCounter();
    SerialCounter(const SerialCounter&) = delete;
    SerialCounter& operator=(const SerialCounter&) = delete;

    // The number the next chip gets, and whether it and the `more` after it fit.
    std::uint64_t next() const;
    bool fits_ahead(int more) const;

    // The next number, used up from now on: the file holds the one after it, synced.
    // Throws Failure (file, or usage when it does not fit) with nothing taken.
    std::uint64_t take();

    const SerialField& field() const { return field_; }

private:
    void store(std::uint64_t next_number);

    SerialField field_;
    std::string path_;
    int lock_fd_ = -1;
    mutable std::mutex mutex_;
    std::uint64_t next_ = 0;
};

}  // namespace cobaltine::cli
