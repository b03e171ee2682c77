#pragma once
// The box's I2C master: each step costs its bits of bus time. Without a chip nothing
// acknowledges and the idle bus reads FFh.
#include <cstdint>

#include "services/clock.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::sim {

class I2cMaster {
public:
    I2cMaster(ChipModel* chip, Duration bit, Instant at) : chip_(chip), bit_(bit), now_(at) {}
    Instant now() const { return now_; }
    Duration bit_time() const { return bit_; }
    bool start(std::uint8_t select) {
        now_ += bit_ * 10;  // START, 8 bits, acknowledge
        return chip_ != nullptr && chip_->start(select, now_);
    }
    bool write(std::uint8_t byte) {
        now_ += bit_ * 9;
        return chip_ != nullptr && chip_->write(byte);
    }
    // 8 bits and the master's acknowledge (more) or not-acknowledge (last).
    std::uint8_t read(Acknowledge answer = Acknowledge::last) {
        now_ += bit_ * 9;
        return chip_ != nullptr ? chip_->read(answer, bit_) : 0xFF;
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

}  // namespace cobaltine::sim
