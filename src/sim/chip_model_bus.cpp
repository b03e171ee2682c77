#include "sim/chip_model_bus.hpp"

#include "i2c/eeprom_on_bus.hpp"

namespace cobaltine::sim {

namespace {

bool is_read(const i2c::Message& m) { return m.direction == i2c::Message::Direction::read; }

// The transfers that SMBus commands carry: quick, send/receive byte, and the I2C block
// read (command, repeated START, bytes) and write (command, bytes).
bool smbus_shape(std::span<const i2c::Message> messages) {
    if (messages.size() == 1) {
        const i2c::Message& m = messages[0];
        if (is_read(m)) return m.bytes.size() == 1;
        return m.bytes.size() <= 1 + i2c::smbus_block_max;
    }
    return messages.size() == 2 && !is_read(messages[0]) && messages[0].bytes.size() == 1 && is_read(messages[1]) &&
           messages[0].address == messages[1].address && !messages[1].bytes.empty() &&
           messages[1].bytes.size() <= i2c::smbus_block_max;
}

}  // namespace

i2c::Capabilities smbus_block_capabilities() {
    return i2c::Capabilities{false, i2c::smbus_block_max, 1 + i2c::smbus_block_max, true};
}

ChipModelBus::ChipModelBus(ChipModel* chip, Clock& clock, i2c::Capabilities capabilities, Duration bit)
    : chip_(chip), clock_(clock), capabilities_(capabilities), bit_(bit) {}

bool ChipModelBus::fits(std::span<const i2c::Message> messages) const {
    if (messages.empty()) return false;
    if (capabilities_.smbus_block_only) return smbus_shape(messages);
    if (!capabilities_.combined && messages.size() > 1) return false;
    for (const i2c::Message& m : messages) {
        if (m.bytes.size() > (is_read(m) ? capabilities_.max_read : capabilities_.max_write)) return false;
    }
    return true;
}

void ChipModelBus::spend(int bits) {
    if (bit_ > Duration::zero()) clock_.sleep_until(clock_.now() + bit_ * bits);
}

i2c::Status ChipModelBus::carry(i2c::Message& message) {
    spend(10);  // START, address and direction, acknowledge
    const auto select = static_cast<std::uint8_t>((message.address << 1) | (is_read(message) ? 1 : 0));
    if (chip_ == nullptr || !chip_->start(select, clock_.now())) return i2c::Status::no_acknowledge;
    for (std::size_t i = 0; i < message.bytes.size(); ++i) {
        spend(9);
        if (is_read(message)) {
            const bool last = i + 1 == message.bytes.size();
            message.bytes[i] = chip_->read(last ? Acknowledge::last : Acknowledge::more, bit_);
        } else if (!chip_->write(message.bytes[i])) {
            return i2c::Status::no_acknowledge;
        }
    }
    return i2c::Status::ok;
}

i2c::Status ChipModelBus::transfer(std::span<i2c::Message> messages) {
    ++transfers_;
    if (unplugged_) return i2c::Status::gone;
    if (!fits(messages)) return i2c::Status::failed;
    i2c::Status status = i2c::Status::ok;
    for (i2c::Message& message : messages) {
        status = carry(message);
        if (status != i2c::Status::ok) break;
    }
    spend(1);  // STOP, which also ends a transfer cut short by a not-acknowledge
    if (chip_ != nullptr) chip_->stop(clock_.now());
    return status;
}

}  // namespace cobaltine::sim
