// An I2C adapter (as i2c-dev answers, and as the "model" place stands in for one) whose
// answers the input decides, transfer by transfer: carried out as the bus did it, failed
// before or after the bus did it (an errno of the ioctl, read as the Linux adapter reads it:
// a not-acknowledge, an error, unplugged), or made up (a read byte changed, a refusal turned
// into an ok). The EEPROM work writes and reads the whole chip
// over it; fuzz/eeprom_passes.hpp says what must hold.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "adapters/linux_i2c/linux_i2c_bus.hpp"
#include "eeprom_passes.hpp"
#include "i2c/i2c_bus.hpp"
#include "services/clock.hpp"
#include "sim/chip_model.hpp"
#include "sim/chip_model_bus.hpp"

namespace {

using namespace cobaltine;

class AnsweringBus final : public i2c::Bus {
public:
    AnsweringBus(i2c::Bus& inner, std::span<const std::uint8_t> answers, fuzz::AdapterConduct& conduct)
        : inner_(inner), answers_(answers), conduct_(conduct) {}

    // Each answer byte: its top three bits the way, the rest what it uses.
    i2c::Status transfer(std::span<i2c::Message> messages) override {
        if (conduct_.gone) return i2c::Status::gone;
        const std::uint8_t answer = next_ < answers_.size() ? answers_[next_++] : 0;
        // What i2c-dev drivers set; ENODEV also comes from a stub adapter still there.
        constexpr int errors[] = {ENXIO,  EREMOTEIO, ETIMEDOUT, ENODEV, ESHUTDOWN, EIO,    EAGAIN,    EOPNOTSUPP,
                                  EPROTO, EBUSY,     EINVAL,    ENOMEM, EBADMSG,   ENODEV, EREMOTEIO, EIO};
        const i2c::Status failure = linux_i2c::status_of_errno(errors[answer & 15], (answer & 16) != 0);
        switch (answer >> 5) {
        case 4: return fail(failure);  // before the bus
        case 5: inner_.transfer(messages); return fail(failure);
        case 6: {
            const i2c::Status status = inner_.transfer(messages);
            for (i2c::Message& m : messages) {
                if (m.direction == i2c::Message::Direction::read && !m.bytes.empty()) {
                    m.bytes[(answer & 31) % m.bytes.size()] ^= 0x01;
                    conduct_.made_up = true;
                }
            }
            return status;
        }
        case 7: {
            const i2c::Status status = inner_.transfer(messages);
            if (status == i2c::Status::no_acknowledge) conduct_.made_up = true;
            return status == i2c::Status::no_acknowledge ? i2c::Status::ok : status;
        }
        default: return inner_.transfer(messages);
        }
    }
    i2c::Capabilities capabilities() const override { return inner_.capabilities(); }
    std::string name() const override { return "answering " + inner_.name(); }

private:
    i2c::Status fail(i2c::Status status) {
        conduct_.gone = status == i2c::Status::gone;
        return status;
    }

    i2c::Bus& inner_;
    std::span<const std::uint8_t> answers_;
    std::size_t next_ = 0;
    fuzz::AdapterConduct& conduct_;
};

constexpr sim::ChipType types[] = {sim::ChipType::c24c00, sim::ChipType::c24c02, sim::ChipType::c24c04,
                                   sim::ChipType::c24c16, sim::ChipType::c24c32, sim::ChipType::c24c64};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the type and whether the adapter offers SMBus block transfers only; the
    // second: the image; the rest: the answers.
    const sim::ChipType type = types[data[0] % std::size(types)];
    const bool smbus = (data[0] & 0x80) != 0;
    sim::ChipModel chip(type, {});
    std::vector<std::uint8_t> image(chip.size());
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + data[1]);
    VirtualClock clock;
    sim::ChipModelBus model(&chip, clock, smbus ? sim::smbus_block_capabilities() : i2c::Capabilities{});
    fuzz::AdapterConduct conduct;
    AnsweringBus bus(model, std::span(data + 2, size - 2), conduct);
    fuzz::write_then_read(bus, chip, clock, image, conduct);
    return 0;
}
