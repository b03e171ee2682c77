#include "avrbox/simulated_avr.hpp"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "avrbox/simavr.hpp"

namespace cobaltine::avrbox {

namespace {

// simavr's own sleep waits in real time (usleep); the box paces itself, so a sleeping
// processor only moves its cycle count on.
void skip_sleep(avr_t*, avr_cycle_count_t) {}

// stdout carries only the terminal's path: libsimavr's notes go to stderr, and only its
// warnings and errors.
void log_to_stderr(avr_t*, const int level, const char* format, va_list arguments) {
    if (level == LOG_ERROR || level == LOG_WARNING) std::vfprintf(stderr, format, arguments);
}

}  // namespace

SimulatedAvr::SimulatedAvr(const std::string& elf_path) {
    avr_global_logger_set(log_to_stderr);
    elf_firmware_t firmware{};
    if (elf_read_firmware(elf_path.c_str(), &firmware) != 0) throw std::runtime_error("cannot read firmware " + elf_path);
    avr_ = avr_make_mcu_by_name("atmega328p");
    if (avr_ == nullptr) throw std::runtime_error("libsimavr has no atmega328p");
    avr_init(avr_);
    avr_load_firmware(avr_, &firmware);
    avr_->frequency = cpu_frequency;
    avr_->sleep = skip_sleep;
}

SimulatedAvr::~SimulatedAvr() {
    if (avr_ != nullptr) avr_terminate(avr_);
}

Cycle SimulatedAvr::cycle() const { return avr_->cycle; }

bool SimulatedAvr::idle() const { return avr_->state == cpu_Sleeping && avr_->cycle_timers.timer == nullptr; }

void SimulatedAvr::run_until(Cycle target) {
    while (avr_->cycle < target && !idle()) {
        const int state = avr_run(avr_);
        if (state == cpu_Done) throw std::runtime_error("the firmware stopped");
        if (state == cpu_Crashed) throw std::runtime_error("the firmware crashed");
    }
}

}  // namespace cobaltine::avrbox
