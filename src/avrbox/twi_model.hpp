#pragma once
// The ATmega328P's TWI unit as a polled master drives it, with a 24Cxx (ChipModel) or an
// empty socket on the bus. It takes the TWI registers over from libsimavr, whose own model
// shows TWINT set again right after a write that clears it and reports 28h where an
// acknowledged SLA+W gives 18h.
//
// Writing TWCR with TWINT and TWEN set starts one step: TWSTA a START (08h) or a repeated
// START (10h); TWSTO a STOP (TWSTO clears itself, TWINT stays clear); otherwise TWDR goes out
// (after a START as SLA+R/W: 18h/20h, 40h/48h; in a write: 28h/30h) or a byte comes in
// (50h with TWEA, 58h without). Each step takes its bus time at the bit rate that TWBR and
// the prescaler give (START and STOP one clock, a byte nine), then TWINT is set.
#include <cstdint>
#include <map>

#include "avrbox/simavr.hpp"
#include "avrbox/simulated_avr.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::avrbox {

class TwiModel {
public:
    // chip: nullptr for an empty socket. flaky: cells whose next reads answer every bit
    // inverted, as many times as given.
    TwiModel(SimulatedAvr& avr, sim::ChipModel* chip, std::map<std::uint32_t, unsigned> flaky);
    TwiModel(const TwiModel&) = delete;
    TwiModel& operator=(const TwiModel&) = delete;

    // The bus clock of the last step begun, in Hz (0 before the first): what TWBR and the
    // prescaler gave it.
    std::uint32_t bus_clock() const;

private:
    enum class Phase { idle, started, transmitting, receiving, not_acknowledged };

    static void write_control(avr_t* avr, avr_io_addr_t addr, std::uint8_t value, void* param);
    static void write_data(avr_t* avr, avr_io_addr_t addr, std::uint8_t value, void* param);
    static void write_status(avr_t* avr, avr_io_addr_t addr, std::uint8_t value, void* param);
    static avr_cycle_count_t finish_step(avr_t* avr, avr_cycle_count_t when, void* param);
    static avr_cycle_count_t finish_stop(avr_t* avr, avr_cycle_count_t when, void* param);

    void start_step(std::uint8_t control);
    Cycle bit_cycles() const;
    Instant at(Cycle cycle) const { return cycles_to_duration(cycle); }
    bool select(std::uint8_t byte, Instant now);
    std::uint8_t read_byte();
    void stop(Instant now);

    SimulatedAvr& avr_;
    sim::ChipModel* chip_;
    std::map<std::uint32_t, unsigned> flaky_;
    Phase phase_ = Phase::idle;
    bool stepping_ = false;
    std::uint8_t pending_status_ = 0xF8;
    bool start_after_stop_ = false;
    Cycle last_bit_ = 0;
};

}  // namespace cobaltine::avrbox
