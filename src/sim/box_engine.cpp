#include "sim/box_engine.hpp"

#include <algorithm>
#include <optional>

#include "sim/box_framing.hpp"
#include "sim/box_log.hpp"
#include "wire/fast_link_frames.hpp"

namespace cobaltine::sim {

namespace {

// A box that starts afresh selects as "C" A0h would.
constexpr std::uint8_t power_on_select = wire::select_base;
constexpr std::uint8_t damaged_hello_bit = 0x08;  // F1h arrives as F9h

}  // namespace

BoxEngine::BoxEngine(const BoxOptions& options, std::vector<std::uint8_t> contents, Instant started, Sinks sinks)
    : options_(options),
      started_(started),
      sinks_(std::move(sinks)),
      byte_time_(byte_time_at(wire::plain_line_rate)),
      bit_time_(options.timing == Timing::wire ? i2c_bit_time : Duration::zero()),
      stray_left_(options.stray),
      flaky_left_(options.flaky),
      rate_(wire::plain_line_rate) {
    if (options.chip) {
        // Wire timing: the type's own write cycle.
        const std::optional<Duration> cycle =
            options.timing == Timing::wire ? std::nullopt : std::optional<Duration>(Duration::zero());
        chip_.emplace(*options.chip, std::move(contents), cycle, options.variant);
        for (const auto& [address, value] : options.stuck) chip_->stick(address, value);
    }
}

Duration BoxEngine::byte_time_at(std::uint32_t rate) const {
    if (options_.timing != Timing::wire) return Duration::zero();
    return rate == wire::plain_line_rate ? wire_byte_time : line_byte_time(rate);
}

void BoxEngine::receive(std::uint8_t byte, Instant sent, std::uint32_t sender_rate) {
    // Only a box that changes its rate cares at which one the PC sends.
    if (!options_.fast) sender_rate = 0;
    const Instant start = std::max(sent, last_arrival_);
    settle(start);
    const bool after_quiet =
        refused_enter_ && start - last_arrival_ > std::chrono::milliseconds(wire::enter_refused_quiet_ms);
    last_arrival_ = start + (sender_rate != 0 ? byte_time_at(sender_rate) : byte_time_);
    // Sent at another rate, the byte is a framing error to the box's UART.
    if (sender_rate != 0 && sender_rate != rate_) return;
    if (refused_enter_) {
        // What follows an enter the box could not parse is no plain command.
        if (!after_quiet) {
            if (sinks_.log) sinks_.log(format_log_line(start - started_, std::string(1, static_cast<char>(byte)), {}));
            return;
        }
        refused_enter_ = false;
    }
    if (fast_) take_frame_byte(byte);
    else take_command_byte(byte);
}

// Brings the line up to the time a byte starts: a switch whose answer has left, a partial
// frame the gap has ended, the return to plain of a fast box left idle.
void BoxEngine::settle(Instant start) {
    if (switch_ && start >= switch_->at) {
        apply(*switch_);
        switch_.reset();
    }
    if (!fast_) return;
    const Duration gap = std::chrono::milliseconds(wire::frame_gap_ms);
    if (!pending_.empty() && start - last_arrival_ > gap) drop_partial_frame(last_arrival_ + gap);
    const Duration idle_limit = std::chrono::milliseconds(wire::box_idle_limit_ms);
    if (start - last_valid_ > idle_limit) {
        apply({last_valid_ + idle_limit, false, wire::plain_line_rate, addressing_mode(), false});
    }
}

void BoxEngine::apply(const Switch& change) {
    fast_ = change.fast;
    rate_ = change.rate;
    byte_time_ = byte_time_at(rate_);
    if (options_.timing == Timing::wire) bit_time_ = fast_ ? fast_i2c_bit_time : i2c_bit_time;
    const std::uint8_t next_mode = change.power_on ? wire::one_byte_mode : change.mode;
    two_byte_mode_ = wire::sends_high_byte(next_mode);
    wide_select_ = next_mode == wire::wide_mode;
    if (change.power_on) select_ = power_on_select;
    if (!pending_.empty()) drop_partial_frame(change.at);
    last_valid_ = change.at;
}

void BoxEngine::drop_partial_frame(Instant at) {
    if (sinks_.log) sinks_.log(format_log_line(at - started_, pending_, {}));
    pending_.clear();
}

void BoxEngine::take_command_byte(std::uint8_t byte) {
    if (pending_.empty() && command_length(byte, two_byte_mode_, options_.fast) == 0) {
        // The box looks at the byte once it is done with the command before it, so the log
        // stays in time order.
        const Instant seen = std::max(last_arrival_, idle_at_);
        if (sinks_.log) sinks_.log(format_log_line(seen - started_, std::string(1, static_cast<char>(byte)), {}));
        return;
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() == command_length(static_cast<std::uint8_t>(pending_[0]), two_byte_mode_, options_.fast)) {
        carry_out(std::max(last_arrival_, idle_at_));
        pending_.clear();
    }
}

void BoxEngine::take_frame_byte(std::uint8_t byte) {
    if (pending_.empty() && fast_frame_length(std::string(1, static_cast<char>(byte)), addressing_mode()) == 0) {
        const Instant seen = std::max(last_arrival_, idle_at_);
        if (sinks_.log) sinks_.log(format_log_line(seen - started_, std::string(1, static_cast<char>(byte)), {}));
        return;
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() == fast_frame_length(pending_, addressing_mode())) {
        ++frames_taken_;
        carry_out_frame(std::max(last_arrival_, idle_at_));
        pending_.clear();
    }
}

void BoxEngine::carry_out(Instant at) {
    if (sinks_.before_command) sinks_.before_command();
    I2cMaster bus(chip(), bit_time_, at);
    std::string answer;
    bool entering = false;
    switch (static_cast<std::uint8_t>(pending_[0])) {
    case wire::cmd_firmware: answer = options_.version; break;
    case wire::cmd_hardware:
        answer = std::string(1, static_cast<char>(options_.fast ? wire::fast_link_hello : wire::cmd_hardware));
        if (options_.fast && hellos_flipped_ < options_.flip_hello) {
            answer[0] = static_cast<char>(answer[0] ^ damaged_hello_bit);
            ++hellos_flipped_;
        }
        break;
    case wire::cmd_type: {
        const auto mode = static_cast<std::uint8_t>(pending_[1]);
        if (wire::plain_mode(mode)) {
            two_byte_mode_ = wire::sends_high_byte(mode);
            wide_select_ = mode == wire::wide_mode;
        }
        break;
    }
    case wire::cmd_select: select_ = static_cast<std::uint8_t>(pending_[1]); break;
    case wire::cmd_read: answer = read_command(bus); break;
    case wire::cmd_write: answer = write_command(bus); break;
    case wire::cmd_enter_fast:
        answer = enter_fast();
        entering = answer.size() == wire::enter_answer_length;
        refused_enter_ = !entering;
        break;
    default: break;
    }
    idle_at_ = bus.now();

    answer_allowed(answer);
    Reply reply;
    for (const char c : answer) reply.put(static_cast<std::uint8_t>(c), idle_at_);
    send_reply(reply, reply.bytes.size());
    if (entering) {
        const auto code = static_cast<std::uint8_t>(pending_[1]);
        // Once the last answer byte has left (at once when none went out).
        const Instant at_switch = answer.empty() ? idle_at_ : std::max(line_free_at_, idle_at_);
        rate_code_ = code;
        switch_ = Switch{at_switch, true, wire::frame_rate_of(code), static_cast<std::uint8_t>(pending_[2]), false};
    }
    if (sinks_.log) sinks_.log(format_log_line(at - started_, pending_, answer));
}

// "X" rate mode: the answer "X" rate mode and their CRC, or '?' when the rate or the mode is
// not one the box knows.
std::string BoxEngine::enter_fast() { return enter_reply(pending_); }

void BoxEngine::answer_allowed(std::string& answer) {
    ++commands_done_;
    const bool dropped = options_.drop && commands_done_ > *options_.drop;
    if (options_.silent || dropped) answer.clear();
    if (!answer.empty() && stray_left_ > 0) {
        answer.append(stray_left_, static_cast<char>(stray_byte));
        stray_left_ = 0;
    }
}

void BoxEngine::send_reply(const Reply& reply, std::size_t count, bool deliver) {
    const std::uint32_t answer_rate = options_.fast ? rate_ : 0;
    count = std::min(count, reply.bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
        line_free_at_ = std::max(line_free_at_, reply.ready[i]) + byte_time_;
        if (deliver && sinks_.answer)
            sinks_.answer(static_cast<std::uint8_t>(reply.bytes[i]), line_free_at_, answer_rate);
    }
}

std::uint8_t BoxEngine::addressing_mode() const {
    if (!two_byte_mode_) return wire::one_byte_mode;
    return wide_select_ ? wire::wide_mode : wire::two_byte_mode;
}

std::uint8_t BoxEngine::select_byte() const {
    if (!two_byte_mode_) return wire::write_select(select_);
    return wide_select_ ? wire::wide_select(select_) : wire::select_base;
}

void BoxEngine::send_word_address(I2cMaster& bus) {
    const auto low = static_cast<std::uint8_t>(pending_[1]);
    if (two_byte_mode_) bus.write(static_cast<std::uint8_t>(pending_[2]));
    bus.write(low);
}

std::uint8_t BoxEngine::flaky_read(std::uint32_t cell, std::uint8_t value) {
    if (const auto flaky = flaky_left_.find(cell); flaky != flaky_left_.end() && flaky->second > 0) {
        --flaky->second;
        value = static_cast<std::uint8_t>(~value);
    }
    return value;
}

// START + write select (unless already acknowledged by a poll), word address, repeated
// START + read select, one byte, STOP.
std::uint8_t BoxEngine::random_read(I2cMaster& bus, bool selected) {
    const std::uint8_t select = select_byte();
    if (!selected && !bus.start(select)) {
        bus.stop();
        return wire::no_chip_byte;
    }
    send_word_address(bus);
    if (!bus.start(static_cast<std::uint8_t>(select | wire::read_bit))) {
        bus.stop();
        return wire::no_chip_byte;
    }
    const std::uint32_t cell = bus.pointer();
    const std::uint8_t value = bus.read();
    bus.stop();
    return flaky_read(cell, value);
}

std::string BoxEngine::read_command(I2cMaster& bus) {
    return std::string(1, static_cast<char>(random_read(bus, false)));
}

std::string BoxEngine::write_command(I2cMaster& bus) {
    const std::uint8_t select = select_byte();
    const auto data = static_cast<std::uint8_t>(pending_.back());
    bool selected = false;
    if (bus.start(select)) {
        send_word_address(bus);
        bus.write(data);
        bus.stop();
        for (unsigned poll = 0; poll < wire::max_write_polls && !selected; ++poll) selected = bus.start(select);
        if (!selected) {
            bus.stop();
            return std::string(1, static_cast<char>(wire::no_chip_byte));
        }
    } else {
        bus.stop();
    }
    return std::string(1, static_cast<char>(random_read(bus, selected)));
}

}  // namespace cobaltine::sim
