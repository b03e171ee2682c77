#include "i2c/eeprom_on_bus.hpp"

#include <algorithm>
#include <stdexcept>

namespace cobaltine::i2c {

// What a transfer's status means for the run: ok, no chip (the select's no_acknowledge) and
// gone stand; anything else a bus says (a bus error, a refusal, a failure) is a failure.
Status outcome_of(Status status) {
    const bool run_status = status == Status::ok || status == Status::no_acknowledge || status == Status::gone;
    return run_status ? status : Status::failed;
}

Status worse(Status a, Status b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }

namespace {

// A failure that may not repeat when the transfer is made again (the header says which do not).
bool may_pass(Status status, bool eio_is_fault) {
    switch (status) {
    case Status::bus_error: return eio_is_fault;
    case Status::stall:
    case Status::short_reply:
    case Status::failed: return true;
    default: return false;
    }
}

}  // namespace

EepromOnBus::EepromOnBus(Bus& bus, EepromGeometry geometry, Clock& clock)
    : bus_(bus),
      geometry_(geometry),
      clock_(clock),
      capabilities_(bus.capabilities()),
      read_limit_(capabilities_.max_read) {}

std::optional<std::string_view> EepromOnBus::unsupported_reason() const {
    if (capabilities_.smbus_block_only && geometry_.address_bytes == 2) return smbus_two_byte_refusal;
    return std::nullopt;
}

std::size_t EepromOnBus::read_run_limit(std::uint32_t address) const {
    std::size_t limit = std::min(geometry_.read_span(address), read_limit_);
    if (capabilities_.smbus_block_only) limit = std::min(limit, smbus_block_max);
    return limit;
}

std::size_t EepromOnBus::write_run_limit(std::uint32_t address) const {
    const auto address_bytes = static_cast<std::size_t>(geometry_.address_bytes);
    std::size_t limit = std::min(geometry_.page_span(address), capabilities_.max_write - address_bytes);
    if (capabilities_.smbus_block_only) limit = std::min(limit, smbus_block_max);
    return std::min(limit, read_run_limit(address));  // its read-back is one transfer too
}

RunResult EepromOnBus::read(std::uint32_t address, std::size_t count) {
    if (address + count > geometry_.size) throw std::out_of_range("read past the chip's end");
    RunResult result{Status::ok, std::vector<std::uint8_t>(count, 0xFF), std::nullopt};
    if (unsupported_reason()) {
        result.outcome = Status::unsupported;
        return result;
    }
    for (std::size_t done = 0; done < count;) {
        const auto at = static_cast<std::uint32_t>(address + done);
        const std::size_t run = std::min(count - done, read_run_limit(at));
        const Status step = outcome_of(read_chunk(at, std::span(result.bytes).subspan(done, run), Eio::fault));
        result.outcome = worse(result.outcome, step);
        if (step == Status::no_acknowledge && !result.silent_at) result.silent_at = at;
        if (step == Status::gone || step == Status::failed) break;
        done += run;
    }
    return result;
}

Status transfer_with_retries(Bus& bus, Clock& clock, std::span<Message> messages, Eio eio, int& retried) {
    Status status = bus.transfer(messages);
    for (int tries = 1; tries < transfer_tries && may_pass(status, eio == Eio::fault); ++tries) {
        if (tries == 1) ++retried;
        clock.sleep_until(clock.now() + transfer_retry_pause);
        status = bus.transfer(messages);
    }
    return status;
}

Status EepromOnBus::carry(std::span<Message> messages, Eio eio) {
    return transfer_with_retries(bus_, clock_, messages, eio, transfers_retried_);
}

Status EepromOnBus::read_chunk(std::uint32_t address, std::span<std::uint8_t> into, Eio eio) {
    const Status status = read_transfer(address, into, eio);
    const bool for_its_length =
        status == Status::refused || (status == Status::bus_error && into.size() > safe_read_length);
    if (!for_its_length || into.size() <= 1) return status;
    return read_shorter(address, into, status, eio);
}

Status EepromOnBus::probe(std::uint32_t address) {
    Message message{geometry_.bus_address(address), Message::Direction::read, std::vector<std::uint8_t>(1)};
    return carry(std::span(&message, 1), Eio::may_be_busy);
}

Status EepromOnBus::read_transfer(std::uint32_t address, std::span<std::uint8_t> into, Eio eio) {
    std::uint8_t word[2];
    const std::size_t word_bytes = geometry_.word_address(address, word);
    Message messages[2] = {
        {geometry_.bus_address(address), Message::Direction::write, {word, word + word_bytes}},
        {geometry_.bus_address(address), Message::Direction::read, std::vector<std::uint8_t>(into.size())},
    };
    const Status status = carry(messages, eio);
    if (status == Status::ok) std::copy(messages[1].bytes.begin(), messages[1].bytes.end(), into.begin());
    return status;
}

// A refusal halves the length until one is taken; an EIO is tried once at the safe length,
// and stands if that repeats it.
Status EepromOnBus::read_shorter(std::uint32_t address, std::span<std::uint8_t> into, Status refusal, Eio eio) {
    std::size_t length = refusal == Status::refused ? into.size() / 2 : safe_read_length;
    for (;;) {
        const Status status = read_transfer(address, into.first(length), eio);
        if (status == Status::ok) break;
        if (status != Status::refused || length <= 1) return refusal == Status::bus_error ? refusal : status;
        length /= 2;
    }
    read_limit_ = length;
    for (std::size_t done = length; done < into.size(); done += length) {
        const std::size_t run = std::min(length, into.size() - done);
        const Status status = read_transfer(static_cast<std::uint32_t>(address + done), into.subspan(done, run), eio);
        if (status != Status::ok) return status;
    }
    return Status::ok;
}

RunResult EepromOnBus::write(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (address + data.size() > geometry_.size) throw std::out_of_range("write past the chip's end");
    RunResult result{Status::ok, std::vector<std::uint8_t>(data.size(), 0xFF), std::nullopt};
    if (unsupported_reason()) {
        result.outcome = Status::unsupported;
        return result;
    }
    for (std::size_t done = 0; done < data.size();) {
        const auto at = static_cast<std::uint32_t>(address + done);
        const std::size_t run = std::min(data.size() - done, write_run_limit(at));
        const Status step = write_page(at, data.subspan(done, run), std::span(result.bytes).subspan(done, run));
        result.outcome = worse(result.outcome, step);
        if (step == Status::no_acknowledge && !result.silent_at) result.silent_at = at;
        if (step == Status::gone || step == Status::failed) break;
        done += run;
    }
    return result;
}

Status EepromOnBus::write_page(std::uint32_t address, std::span<const std::uint8_t> data,
                               std::span<std::uint8_t> read_back) {
    std::uint8_t word[2];
    const std::size_t word_bytes = geometry_.word_address(address, word);
    Message message{geometry_.bus_address(address), Message::Direction::write, {word, word + word_bytes}};
    message.bytes.insert(message.bytes.end(), data.begin(), data.end());
    // An EIO here may be a chip still busy, which the poll below tells from a fault.
    Status status = carry(std::span(&message, 1), Eio::may_be_busy);
    if (status == Status::no_acknowledge || status == Status::bus_error) {
        // Still in a write cycle that began before us, or no chip: wait it out, then once more.
        const Status waited = poll(address, read_back);
        if (waited != Status::ok) return waited == Status::still_busy ? Status::no_acknowledge : waited;
        status = carry(std::span(&message, 1), Eio::fault);
        // It answered the poll, so its select is taken: the data was not.
        if (status == Status::no_acknowledge) return Status::data_refused;
    }
    if (status != Status::ok) return outcome_of(status);
    return poll(address, read_back);
}

// The read-back is the acknowledge poll: its select is refused while the write cycle runs,
// and the first one taken brings the cells. A read changes nothing in the chip, where a
// zero-length write is not offered by every adapter. Where the refusal of a read's first
// message may go unseen, the poll is a one-byte read from the chip's own address counter,
// and the cells are read once it answers.
Status EepromOnBus::poll(std::uint32_t address, std::span<std::uint8_t> read_back) {
    const Instant deadline = clock_.now() + poll_limit;
    const bool probe_first = !capabilities_.first_message_refusal_seen;
    for (;;) {
        const Instant started = clock_.now();
        const Status status = probe_first ? probe(address) : read_chunk(address, read_back, Eio::may_be_busy);
        if (status == Status::ok && probe_first) return outcome_of(read_chunk(address, read_back, Eio::fault));
        if (status != Status::no_acknowledge && status != Status::bus_error) return outcome_of(status);
        // The last poll starts at the deadline, however long one poll takes on this adapter.
        if (started >= deadline) {
            std::fill(read_back.begin(), read_back.end(), 0xFF);
            return Status::still_busy;
        }
        clock_.sleep_until(std::min(started + poll_spacing, deadline));
    }
}

}  // namespace cobaltine::i2c
