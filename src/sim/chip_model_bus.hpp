#pragma once
// The chip model behind i2c::Bus, for tests and the VM's device models: each message is a
// START (repeated between messages), the select, the bytes, and one STOP at the end, as an
// adapter puts them on the wire. Bus time goes on the clock (none with a zero bit time), so
// the model's write cycle runs out as polling goes on. No chip: nothing acknowledges.
//
// It refuses what a real adapter of the stated capabilities would refuse (a read past
// max_read, a shape SMBus cannot carry), so the EEPROM work is checked against them.
#include <cstddef>

#include "i2c/i2c_bus.hpp"
#include "services/clock.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::sim {

inline constexpr Duration standard_mode_bit = std::chrono::microseconds(10);  // 100 kHz

// SMBus I2C block transfers only: a one-byte command, then up to 32 bytes.
i2c::Capabilities smbus_block_capabilities();

class ChipModelBus final : public i2c::Bus {
public:
    ChipModelBus(ChipModel* chip, Clock& clock, i2c::Capabilities capabilities = {}, Duration bit = standard_mode_bit);

    i2c::Status transfer(std::span<i2c::Message> messages) override;
    i2c::Capabilities capabilities() const override { return capabilities_; }
    std::string name() const override { return "chip model"; }

    std::size_t transfers() const { return transfers_; }
    void unplug() { unplugged_ = true; }
    // Another chip behind the bus, or none (a socket a script fills).
    void replace_chip(ChipModel* chip) { chip_ = chip; }

private:
    bool fits(std::span<const i2c::Message> messages) const;
    i2c::Status carry(i2c::Message& message);
    void spend(int bits);

    ChipModel* chip_;
    Clock& clock_;
    i2c::Capabilities capabilities_;
    Duration bit_;
    std::size_t transfers_ = 0;
    bool unplugged_ = false;
};

}  // namespace cobaltine::sim
