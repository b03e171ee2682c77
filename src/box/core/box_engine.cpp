#include "box/core/box_engine.hpp"

#include <algorithm>
#include <optional>

#include "box/core/box_framing.hpp"
#include "box/core/box_log.hpp"

namespace cobaltine::box {

namespace {

constexpr std::uint8_t read_bit = 0x01;
constexpr std::uint8_t two_byte_select = 0xA0;

}  // namespace

// The box's I2C master: each step costs its bits of bus time. Without a chip nothing
// acknowledges and the idle bus reads FFh.
class BoxEngine::Bus {
public:
    Bus(ChipModel* chip, Duration bit, Instant at) : chip_(chip), bit_(bit), now_(at) {}
    Instant now() const { return now_; }
    bool start(std::uint8_t select) {
        now_ += bit_ * 10;  // START, 8 bits, acknowledge
        return chip_ != nullptr && chip_->start(select, now_);
    }
    bool write(std::uint8_t byte) {
        now_ += bit_ * 9;
        return chip_ != nullptr && chip_->write(byte);
    }
    std::uint8_t read() {
        now_ += bit_ * 9;  // 8 bits and the master's not-acknowledge
        return chip_ != nullptr ? chip_->read(Acknowledge::last) : 0xFF;
    }
    void stop() {
        now_ += bit_;
        if (chip_ != nullptr) chip_->stop(now_);
    }
    std::uint32_t pointer() const { return chip_ != nullptr ? chip_->pointer() : 0; }

private:
    ChipModel* chip_;
    Duration bit_;
    Instant now_;
};

BoxEngine::BoxEngine(const BoxOptions& options, std::vector<std::uint8_t> contents, Instant started, Sinks sinks)
    : options_(options),
      started_(started),
      sinks_(std::move(sinks)),
      byte_time_(options.timing == Timing::wire ? wire_byte_time : Duration::zero()),
      bit_time_(options.timing == Timing::wire ? i2c_bit_time : Duration::zero()),
      stray_left_(options.stray),
      flaky_left_(options.flaky) {
    if (options.chip) {
        // Wire timing: the type's own write cycle.
        const std::optional<Duration> cycle =
            options.timing == Timing::wire ? std::nullopt : std::optional<Duration>(Duration::zero());
        chip_.emplace(*options.chip, std::move(contents), cycle, options.variant);
        for (const auto& [address, value] : options.stuck) chip_->stick(address, value);
    }
}

void BoxEngine::receive(std::uint8_t byte, Instant sent) {
    last_arrival_ = std::max(sent, last_arrival_) + byte_time_;
    if (pending_.empty() && command_length(byte, two_byte_mode_) == 0) {
        // The box looks at the byte once it is done with the command before it, so the log
        // stays in time order.
        const Instant seen = std::max(last_arrival_, idle_at_);
        if (sinks_.log) sinks_.log(format_log_line(seen - started_, std::string(1, static_cast<char>(byte)), {}));
        return;
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() == command_length(static_cast<std::uint8_t>(pending_[0]), two_byte_mode_)) {
        carry_out(std::max(last_arrival_, idle_at_));
        pending_.clear();
    }
}

void BoxEngine::carry_out(Instant at) {
    Bus bus(chip(), bit_time_, at);
    std::string answer;
    switch (static_cast<std::uint8_t>(pending_[0])) {
    case cmd_firmware: answer = options_.version; break;
    case cmd_hardware: answer = std::string(1, static_cast<char>(cmd_hardware)); break;
    case cmd_type: {
        const auto mode = static_cast<std::uint8_t>(pending_[1]);
        if (mode <= 1) two_byte_mode_ = mode == 1;
        break;
    }
    case cmd_select: select_ = static_cast<std::uint8_t>(pending_[1]); break;
    case cmd_read: answer = read_command(bus); break;
    case cmd_write: answer = write_command(bus); break;
    default: break;
    }
    idle_at_ = bus.now();

    ++commands_done_;
    const bool dropped = options_.drop && commands_done_ > *options_.drop;
    if (options_.silent || dropped) answer.clear();
    if (!answer.empty() && stray_left_ > 0) {
        answer.append(stray_left_, static_cast<char>(stray_byte));
        stray_left_ = 0;
    }
    for (const char c : answer) {
        line_free_at_ = std::max(line_free_at_, idle_at_) + byte_time_;
        if (sinks_.answer) sinks_.answer(static_cast<std::uint8_t>(c), line_free_at_);
    }
    if (sinks_.log) sinks_.log(format_log_line(at - started_, pending_, answer));
}

std::uint8_t BoxEngine::select_byte() const {
    return two_byte_mode_ ? two_byte_select : static_cast<std::uint8_t>(select_ & ~read_bit);
}

void BoxEngine::send_word_address(Bus& bus) {
    const auto low = static_cast<std::uint8_t>(pending_[1]);
    if (two_byte_mode_) bus.write(static_cast<std::uint8_t>(pending_[2]));
    bus.write(low);
}

// START + write select (unless already acknowledged by a poll), word address, repeated
// START + read select, one byte, STOP.
std::uint8_t BoxEngine::random_read(Bus& bus, bool selected) {
    const std::uint8_t select = select_byte();
    if (!selected && !bus.start(select)) {
        bus.stop();
        return 0xFF;
    }
    send_word_address(bus);
    if (!bus.start(static_cast<std::uint8_t>(select | read_bit))) {
        bus.stop();
        return 0xFF;
    }
    const std::uint32_t cell = bus.pointer();
    std::uint8_t value = bus.read();
    bus.stop();
    if (const auto flaky = flaky_left_.find(cell); flaky != flaky_left_.end() && flaky->second > 0) {
        --flaky->second;
        value = static_cast<std::uint8_t>(~value);
    }
    return value;
}

std::string BoxEngine::read_command(Bus& bus) { return std::string(1, static_cast<char>(random_read(bus, false))); }

std::string BoxEngine::write_command(Bus& bus) {
    const std::uint8_t select = select_byte();
    const auto data = static_cast<std::uint8_t>(pending_.back());
    bool selected = false;
    if (bus.start(select)) {
        send_word_address(bus);
        bus.write(data);
        bus.stop();
        for (int poll = 0; poll < max_write_polls && !selected; ++poll) selected = bus.start(select);
        if (!selected) {
            bus.stop();
            return std::string(1, '\xFF');
        }
    } else {
        bus.stop();
    }
    return std::string(1, static_cast<char>(random_read(bus, selected)));
}

}  // namespace cobaltine::box
