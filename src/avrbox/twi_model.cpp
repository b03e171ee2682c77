#include "avrbox/twi_model.hpp"

#include "avrbox/simavr.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::avrbox {

namespace {

// The registers' data-space addresses and TWCR's bits on the ATmega328P.
constexpr avr_io_addr_t reg_twbr = 0xB8;
constexpr avr_io_addr_t reg_twsr = 0xB9;
constexpr avr_io_addr_t reg_twdr = 0xBB;
constexpr avr_io_addr_t reg_twcr = 0xBC;
constexpr std::uint8_t twint = 0x80;
constexpr std::uint8_t twea = 0x40;
constexpr std::uint8_t twsta = 0x20;
constexpr std::uint8_t twsto = 0x10;
constexpr std::uint8_t twwc = 0x08;
constexpr std::uint8_t twen = 0x04;
constexpr std::uint8_t prescaler_bits = 0x03;

constexpr std::uint8_t status_start = 0x08;
constexpr std::uint8_t status_repeated_start = 0x10;
constexpr std::uint8_t status_select_write_ack = 0x18;
constexpr std::uint8_t status_select_write_nack = 0x20;
constexpr std::uint8_t status_data_write_ack = 0x28;
constexpr std::uint8_t status_data_write_nack = 0x30;
constexpr std::uint8_t status_select_read_ack = 0x40;
constexpr std::uint8_t status_select_read_nack = 0x48;
constexpr std::uint8_t status_data_read_ack = 0x50;
constexpr std::uint8_t status_data_read_nack = 0x58;
constexpr std::uint8_t status_none = 0xF8;

constexpr Cycle byte_bits = 9;  // eight data bits and the acknowledge

void take_over(avr_t* avr, avr_io_addr_t addr, avr_io_write_t write, void* param) {
    auto& io = avr->io[AVR_DATA_TO_IO(addr)];
    io.w.c = write;
    io.w.param = param;
    io.r.c = nullptr;
    io.r.param = nullptr;
}

}  // namespace

TwiModel::TwiModel(SimulatedAvr& avr, sim::ChipModel* chip, std::map<std::uint32_t, unsigned> flaky)
    : avr_(avr), chip_(chip), flaky_(std::move(flaky)) {
    avr_t* core = avr_.avr();
    take_over(core, reg_twcr, write_control, this);
    take_over(core, reg_twdr, write_data, this);
    take_over(core, reg_twsr, write_status, this);
    core->data[reg_twcr] = 0;
    core->data[reg_twsr] = status_none;
    core->data[reg_twdr] = 0xFF;
}

Cycle TwiModel::bit_cycles() const {
    const std::uint8_t* data = avr_.avr()->data;
    static constexpr Cycle prescale[] = {1, 4, 16, 64};
    return 16 + 2 * Cycle{data[reg_twbr]} * prescale[data[reg_twsr] & prescaler_bits];
}

std::uint32_t TwiModel::bus_clock() const {
    return last_bit_ == 0 ? 0 : static_cast<std::uint32_t>(cpu_frequency / last_bit_);
}

void TwiModel::write_control(avr_t* avr, avr_io_addr_t, std::uint8_t value, void* param) {
    auto* self = static_cast<TwiModel*>(param);
    std::uint8_t& control = avr->data[reg_twcr];
    const bool clears = (value & twint) != 0;
    // TWINT clears when written with one; TWWC only by a proper TWDR write.
    control = static_cast<std::uint8_t>((value & ~(twint | twwc)) | (control & twwc) | (clears ? 0 : control & twint));
    if ((value & twen) == 0) {
        self->phase_ = Phase::idle;
        return;
    }
    if (clears && !self->stepping_) self->start_step(value);
}

void TwiModel::write_data(avr_t* avr, avr_io_addr_t, std::uint8_t value, void* param) {
    auto* self = static_cast<TwiModel*>(param);
    if (self->stepping_) {
        avr->data[reg_twcr] |= twwc;
        return;
    }
    avr->data[reg_twcr] &= static_cast<std::uint8_t>(~twwc);
    avr->data[reg_twdr] = value;
}

void TwiModel::write_status(avr_t* avr, avr_io_addr_t, std::uint8_t value, void*) {
    std::uint8_t& status = avr->data[reg_twsr];
    status = static_cast<std::uint8_t>((status & ~prescaler_bits) | (value & prescaler_bits));
}

void TwiModel::start_step(std::uint8_t control) {
    avr_t* core = avr_.avr();
    const Cycle bit = bit_cycles();
    last_bit_ = bit;
    const Instant done = at(avr_.cycle() + ((control & (twsta | twsto)) != 0 ? bit : bit * byte_bits));
    if ((control & twsto) != 0) {
        stop(done);
        start_after_stop_ = (control & twsta) != 0;
        stepping_ = true;
        avr_cycle_timer_register(core, bit, finish_stop, this);
        return;
    }
    if ((control & twsta) != 0) {
        pending_status_ = phase_ == Phase::idle ? status_start : status_repeated_start;
        phase_ = Phase::started;
        stepping_ = true;
        avr_cycle_timer_register(core, bit, finish_step, this);
        return;
    }
    const std::uint8_t data = core->data[reg_twdr];
    switch (phase_) {
    case Phase::started: {
        const bool reading = (data & wire::read_bit) != 0;
        const bool acknowledged = select(data, done);
        pending_status_ = reading ? (acknowledged ? status_select_read_ack : status_select_read_nack)
                                  : (acknowledged ? status_select_write_ack : status_select_write_nack);
        phase_ = !acknowledged ? Phase::not_acknowledged : reading ? Phase::receiving : Phase::transmitting;
        break;
    }
    case Phase::transmitting:
        pending_status_ = chip_ != nullptr && chip_->write(data) ? status_data_write_ack : status_data_write_nack;
        break;
    case Phase::receiving:
        core->data[reg_twdr] = read_byte();
        pending_status_ = (control & twea) != 0 ? status_data_read_ack : status_data_read_nack;
        break;
    case Phase::not_acknowledged: pending_status_ = status_data_write_nack; break;
    case Phase::idle: return;  // nothing to do on a free bus: TWINT stays clear
    }
    stepping_ = true;
    avr_cycle_timer_register(core, bit * byte_bits, finish_step, this);
}

bool TwiModel::select(std::uint8_t byte, Instant now) { return chip_ != nullptr && chip_->start(byte, now); }

std::uint8_t TwiModel::read_byte() {
    if (chip_ == nullptr) return 0xFF;
    const std::uint32_t cell = chip_->pointer();
    std::uint8_t value = chip_->read();
    if (const auto flaky = flaky_.find(cell); flaky != flaky_.end() && flaky->second > 0) {
        --flaky->second;
        value = static_cast<std::uint8_t>(~value);
    }
    return value;
}

void TwiModel::stop(Instant now) {
    if (chip_ != nullptr && phase_ != Phase::idle) chip_->stop(now);
    phase_ = Phase::idle;
}

avr_cycle_count_t TwiModel::finish_step(avr_t* avr, avr_cycle_count_t, void* param) {
    auto* self = static_cast<TwiModel*>(param);
    self->stepping_ = false;
    std::uint8_t& status = avr->data[reg_twsr];
    status = static_cast<std::uint8_t>((self->pending_status_ & ~prescaler_bits) | (status & prescaler_bits));
    avr->data[reg_twcr] |= twint;
    return 0;
}

avr_cycle_count_t TwiModel::finish_stop(avr_t* avr, avr_cycle_count_t, void* param) {
    auto* self = static_cast<TwiModel*>(param);
    self->stepping_ = false;
    avr->data[reg_twcr] &= static_cast<std::uint8_t>(~twsto);
    std::uint8_t& status = avr->data[reg_twsr];
    status = static_cast<std::uint8_t>(status_none | (status & prescaler_bits));
    if (self->start_after_stop_) {
        self->start_after_stop_ = false;
        self->start_step(twsta | twen);
    }
    return 0;
}

}  // namespace cobaltine::avrbox
