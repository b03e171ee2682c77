#include "sim/ch341a_device_model.hpp"

#include <algorithm>
#include <chrono>

#include "adapters/ch341a/ch341a_protocol.hpp"
#include "sim/i2c_master.hpp"

namespace cobaltine::sim {

namespace {

constexpr std::uint8_t acknowledged = 0x00;
constexpr std::uint8_t misheard_select = 0x80;  // 1010b becomes 0010b: no EEPROM's

}  // namespace

// One packet's work: the sub-commands in turn, on a master that keeps the bus time.
class Ch341aDeviceModel::Bus {
public:
    Bus(Ch341aDeviceModel& device, Instant at)
        : device_(device), master_(device.chip_, bit_time(device.speed_), std::max(at, device.bus_time_)) {}
    ~Bus() { device_.bus_time_ = master_.now(); }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The sub-commands from the packet's second byte on, until END or the packet's end.
    void run(std::span<const std::uint8_t> commands) {
        std::size_t i = 0;
        while (i < commands.size()) {
            const std::uint8_t command = commands[i++];
            const std::size_t length = command & ch341a::stm_length_mask;
            switch (command & ch341a::stm_kind_mask) {
            case ch341a::stm_out:
                if (length == 0) {
                    if (i < commands.size()) out(commands[i++], true);
                } else {
                    const std::size_t end = std::min(commands.size(), i + length);
                    while (i < end) out(commands[i++], false);
                }
                continue;
            case ch341a::stm_in:
                if (length == 0) {
                    in(Acknowledge::last);
                } else {
                    for (std::size_t n = 0; n < length; ++n) in(Acknowledge::more);
                }
                continue;
            default: break;
            }
            if (!small_command(command)) return;
        }
    }

    std::vector<std::uint8_t> reply;

private:
    using Phase = Ch341aDeviceModel::Phase;

    // STA, STO, SET, US, MS; false for END and anything the stream does not know, which
    // ends the packet.
    bool small_command(std::uint8_t command) {
        if (command == ch341a::stm_start) {
            device_.phase_ = Phase::started;
            return true;
        }
        if (command == ch341a::stm_stop) {
            master_.stop();
            device_.phase_ = Phase::idle;
            return true;
        }
        switch (command & ch341a::stm_small_mask) {
        case ch341a::stm_set:
            device_.speed_ = ch341a::speed_of_bits(command);
            master_ = I2cMaster(device_.chip_, bit_time(device_.speed_), master_.now());
            return true;
        case ch341a::stm_us: wait(std::chrono::microseconds(command & ch341a::stm_delay_mask)); return true;
        case ch341a::stm_ms: wait(std::chrono::milliseconds(command & ch341a::stm_delay_mask)); return true;
        default: return false;
        }
    }

    void out(std::uint8_t byte, bool report) {
        bool ack = false;
        switch (device_.phase_) {
        case Phase::started:
            // A missed select reaches the chip as another device's: it deselects.
            ack = master_.start(device_.miss_select_ ? static_cast<std::uint8_t>(byte ^ misheard_select) : byte);
            device_.miss_select_ = false;
            device_.phase_ = (byte & ch341a::i2c_read_bit) != 0 ? Phase::reading : Phase::writing;
            break;
        case Phase::writing: ack = master_.write(byte); break;
        case Phase::idle:
        case Phase::reading: ack = false; break;  // no chip listens for it
        }
        if (report) reply.push_back(ack ? acknowledged : ch341a::not_acknowledged_bit);
    }

    void in(Acknowledge answer) { reply.push_back(device_.phase_ == Phase::reading ? master_.read(answer) : 0xFF); }

    void wait(Duration duration) {
        master_ = I2cMaster(device_.chip_, bit_time(device_.speed_), master_.now() + duration);
    }

    Ch341aDeviceModel& device_;
    I2cMaster master_;
};

std::vector<std::uint8_t> Ch341aDeviceModel::take_packet(std::span<const std::uint8_t> packet, Instant at) {
    if (packet.empty() || packet.front() != ch341a::cmd_i2c_stream) return {};
    Bus bus(*this, at);
    bus.run(packet.subspan(1, std::min(packet.size(), ch341a::packet_length) - 1));
    if (bus.reply.size() > ch341a::packet_length) bus.reply.resize(ch341a::packet_length);
    return std::move(bus.reply);
}

}  // namespace cobaltine::sim
