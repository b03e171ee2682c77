#include "avrbox/simulated_avr.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "avrbox/simavr.hpp"

// libsimavr keeps the interrupt lines of its parts to the end of the process and frees none of
// them when a processor is ended: the leak checker is told that these are its, not ours. Here,
// beside the one place that makes processors, every program that runs one has it.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the leak checker looks for this name.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:avr_init_irq\nleak:avr_alloc_irq\nleak:avr_irq_register_notify\n";
}

namespace cobaltine::avrbox {

namespace {

// simavr's own sleep waits in real time (usleep); the box paces itself, so a sleeping
// processor only moves its cycle count on.
void skip_sleep(avr_t*, avr_cycle_count_t) {}

// stdout carries only the terminal's path: libsimavr's notes go to stderr, and only its
// warnings and errors.
void log_to_stderr(avr_t*, const int level, const char* format, va_list arguments) {
    if (level != LOG_ERROR && level != LOG_WARNING) return;
    // A compare value written before the timer's clock runs is kept, as on the part; libsimavr
    // warns about it each time the firmware starts its tick.
    if (std::strstr(format, "UNSUPPORTED") != nullptr) {
        va_list copy;
        va_copy(copy, arguments);
        char text[160];
        std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        if (std::strstr(text, "avr_timer_write_ocr") != nullptr) return;
    }
    std::vfprintf(stderr, format, arguments);
}

// A sleeping processor jumps to its next event in one step. This timer makes that event come
// at least every sleep_step cycles and at the end of the run, so that a run neither passes
// its end nor sleeps on far beyond the moment the firmware went idle.
constexpr Cycle sleep_step = 1'000;

avr_cycle_count_t end_of_run(avr_t*, avr_cycle_count_t when, void* param) {
    const Cycle target = *static_cast<const Cycle*>(param);
    return when >= target ? 0 : std::min<Cycle>(when + sleep_step, target);
}

}  // namespace

SimulatedAvr::SimulatedAvr(const std::string& elf_path) {
    avr_global_logger_set(log_to_stderr);
    elf_firmware_t firmware{};
    if (elf_read_firmware(elf_path.c_str(), &firmware) != 0)
        throw std::runtime_error("cannot read firmware " + elf_path);
    avr_ = avr_make_mcu_by_name("atmega328p");
    if (avr_ == nullptr) throw std::runtime_error("libsimavr has no atmega328p");
    avr_init(avr_);
    avr_load_firmware(avr_, &firmware);
    // The processor has its copy; the reader's buffers are ours to free.
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::free(firmware.fuse);
    std::free(firmware.lockbits);
    for (std::uint32_t i = 0; i < firmware.symbolcount; ++i) std::free(firmware.symbol[i]);
    std::free(firmware.symbol);
    avr_->frequency = cpu_frequency;
    avr_->sleep = skip_sleep;
}

SimulatedAvr::~SimulatedAvr() {
    if (avr_ == nullptr) return;
    avr_terminate(avr_);  // frees the memories, not the processor itself
    std::free(avr_);
}

Cycle SimulatedAvr::cycle() const { return avr_->cycle; }

bool SimulatedAvr::idle() const {
    const avr_cycle_timer_slot_t* next = avr_->cycle_timers.timer;
    const bool nothing_due = next == nullptr || (next->timer == end_of_run && next->next == nullptr);
    return avr_->state == cpu_Sleeping && nothing_due;
}

void SimulatedAvr::run_until(Cycle target) {
    ran_ = 0;
    slept_ = 0;
    if (avr_->cycle >= target || idle()) return;
    const Cycle first = avr_->cycle;
    run_target_ = target;
    avr_cycle_timer_register(avr_, std::min<Cycle>(target - avr_->cycle, sleep_step), end_of_run, &run_target_);
    while (avr_->cycle < target && !idle()) {
        const bool asleep = avr_->state == cpu_Sleeping;
        const Cycle before = avr_->cycle;
        const int state = avr_run(avr_);
        if (asleep) slept_ += avr_->cycle - before;
        if (state == cpu_Done || state == cpu_Crashed) {
            avr_cycle_timer_cancel(avr_, end_of_run, &run_target_);
            throw std::runtime_error(state == cpu_Done ? "the firmware stopped" : "the firmware crashed");
        }
    }
    avr_cycle_timer_cancel(avr_, end_of_run, &run_target_);
    ran_ = avr_->cycle - first;
}

}  // namespace cobaltine::avrbox
