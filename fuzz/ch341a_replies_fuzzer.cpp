// The CH341A's replies as the input decides them, transfer by transfer on its two bulk pipes:
// passed as the device gave them, failed before the device saw them or after (a time-out, a
// stall, an error, unplugged: a reply then left in the pipe comes later), cut short, or made
// up (a byte of a reply changed). The EEPROM work writes and reads the whole chip through the
// CH341A's stream packets over them; fuzz/eeprom_passes.hpp says what must hold.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "adapters/ch341a/ch341a_bus.hpp"
#include "adapters/ch341a/usb_bulk.hpp"
#include "eeprom_passes.hpp"
#include "services/clock.hpp"
#include "sim/ch341a_device_model.hpp"
#include "sim/ch341a_fake_usb.hpp"
#include "sim/chip_model.hpp"

namespace {

using namespace cobaltine;
using ch341a::UsbResult;
using UsbStatus = i2c::Status;

class ReplyingUsb final : public ch341a::UsbBulk {
public:
    ReplyingUsb(ch341a::UsbBulk& inner, std::span<const std::uint8_t> answers, fuzz::AdapterConduct& conduct)
        : inner_(inner), answers_(answers), conduct_(conduct) {}

    UsbResult bulk_out(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
        return carry([&] { return inner_.bulk_out(bytes, timeout); }, {}, false);
    }
    UsbResult bulk_in(std::span<std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
        return carry([&] { return inner_.bulk_in(bytes, timeout); }, bytes, true);
    }

private:
    // Each answer byte: its top three bits the way, the rest what it uses.
    template <typename Transfer>
    UsbResult carry(Transfer transfer, std::span<std::uint8_t> reply, bool inbound) {
        if (conduct_.gone) return {UsbStatus::gone, 0};
        const std::uint8_t answer = next_ < answers_.size() ? answers_[next_++] : 0;
        constexpr UsbStatus failures[] = {UsbStatus::timeout, UsbStatus::stall, UsbStatus::failed, UsbStatus::gone};
        const UsbStatus failure = failures[answer & 3];
        // After a failure the bus looks once for a reply left in the pipe. One kept from that
        // look as well cannot be told from the next packet's (the stream's replies carry no
        // tag): counted as made up.
        if (inbound && drain_next_in_) {
            if (answer >> 5 == 4) conduct_.made_up = true;
            drain_next_in_ = false;
        }
        switch (answer >> 5) {
        case 4: return fail(failure);  // before the device
        case 5: transfer(); return fail(failure);
        case 6: {  // cut short
            UsbResult result = transfer();
            if (result.length > (answer & 31u)) {
                result.length = answer & 31u;
                drain_next_in_ = true;  // the bus fails the transfer
            }
            return result;
        }
        case 7: {
            UsbResult result = transfer();
            if (result.length > 0 && !reply.empty()) {
                reply[(answer & 31) % result.length] ^= 0x01;
                conduct_.made_up = true;
            }
            return result;
        }
        default: return transfer();
        }
    }
    UsbResult fail(UsbStatus status) {
        conduct_.gone = status == UsbStatus::gone;
        drain_next_in_ = true;
        return {status, 0};
    }

    ch341a::UsbBulk& inner_;
    std::span<const std::uint8_t> answers_;
    std::size_t next_ = 0;
    bool drain_next_in_ = false;  // a failure was reported: the next read is the bus's look for leftovers
    fuzz::AdapterConduct& conduct_;
};

constexpr sim::ChipType types[] = {sim::ChipType::c24c02, sim::ChipType::c24c04, sim::ChipType::c24c16,
                                   sim::ChipType::c24c32, sim::ChipType::c24c64};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the type and the bus clock; the second: the image; the rest: the answers.
    const sim::ChipType type = types[data[0] % std::size(types)];
    const auto speed = ch341a::speed_of_bits(static_cast<std::uint8_t>(data[0] >> 6));
    sim::ChipModel chip(type, {});
    std::vector<std::uint8_t> image(chip.size());
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 5 + data[1]);
    VirtualClock clock;
    sim::Ch341aDeviceModel device(&chip);
    sim::Ch341aFakeUsb usb(device, clock);
    fuzz::AdapterConduct conduct;
    ch341a::Ch341aBus bus(std::make_unique<ReplyingUsb>(usb, std::span(data + 2, size - 2), conduct),
                          ch341a::Ch341aIdentity{"1-1", 0x0304}, speed);
    fuzz::write_then_read(bus, chip, clock, image, conduct);
    return 0;
}
