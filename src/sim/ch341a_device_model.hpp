#pragma once
// The CH341A's device side, as far as I2C goes: the stream packets that arrive on its bulk
// OUT endpoint, carried out on the bus with a 24Cxx on it (the chip model; none: an empty
// socket, where nothing acknowledges and the idle bus reads FFh), and what they return for
// the bulk IN endpoint. Each step costs its bits of bus time at the clock SET chose
// (100 kHz until then, the chip's default), so a write cycle ends as it would on the
// bench. The in-process fake and the USB gadget of the VM tests both serve it.
#include <cstdint>
#include <span>
#include <vector>

#include "adapters/ch341a/bus_speed.hpp"
#include "services/clock.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::sim {

class Ch341aDeviceModel {
public:
    explicit Ch341aDeviceModel(ChipModel* chip) : chip_(chip) {}
    void replace_chip(ChipModel* chip) { chip_ = chip; }  // a socket a script fills

    // One packet from the bulk OUT endpoint, arriving at `at`: its reply (empty: none), one
    // bulk IN packet of at most 32 bytes, as the chip's; what a packet asks beyond that is
    // done on the bus and lost. Packets that are not the I2C stream command are taken and
    // answer nothing.
    std::vector<std::uint8_t> take_packet(std::span<const std::uint8_t> packet, Instant at);

    ch341a::BusSpeed speed() const { return speed_; }
    // The chip does not hear the next select (a glitch on the bus): it acknowledges nothing of
    // that transaction, and the reply's ack bit says so.
    void miss_next_select() { miss_select_ = true; }
    // When the bus work of the packets so far ends.
    Instant bus_time() const { return bus_time_; }

private:
    enum class Phase { idle, started, writing, reading };
    class Bus;

    ChipModel* chip_;
    ch341a::BusSpeed speed_ = ch341a::BusSpeed::khz100;
    Phase phase_ = Phase::idle;
    bool miss_select_ = false;
    Instant bus_time_{0};
};

}  // namespace cobaltine::sim
