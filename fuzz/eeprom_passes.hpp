#pragma once
// The EEPROM work over a direct adapter's bus as a pass runs it: the whole chip written in
// the runs the work states, then read in its runs. For the fuzzers whose input decides how
// the adapter answers (fuzz/*_answers, *_replies). Whatever it answers, nothing but the
// image's bytes is written and every run hands back no more bytes than asked; once the adapter
// has gone, no run says ok. Where the adapter's faults were honest (a transfer failed, a reply
// lost or cut short; nothing made up), a run that says ok has the chip's own bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "i2c/eeprom_geometry.hpp"
#include "i2c/eeprom_on_bus.hpp"
#include "i2c/i2c_bus.hpp"
#include "services/clock.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::fuzz {

// What the adapter under the fuzzer's control did so far.
struct AdapterConduct {
    bool gone = false;     // it said it went away: it stays away
    bool made_up = false;  // it answered what the bus did not say
};

inline bool cells_equal(const std::vector<std::uint8_t>& cells, std::uint32_t first,
                        const std::vector<std::uint8_t>& bytes) {
    return std::equal(bytes.begin(), bytes.end(), cells.begin() + first);
}

inline void write_then_read(i2c::Bus& bus, sim::ChipModel& chip, Clock& clock, const std::vector<std::uint8_t>& image,
                            const AdapterConduct& conduct) {
    i2c::EepromOnBus eeprom(bus, i2c::EepromGeometry::of(chip.type()), clock);
    if (eeprom.unsupported_reason()) return;
    const std::vector<std::uint8_t> before = chip.contents();
    const auto size = static_cast<std::uint32_t>(chip.size());
    for (int round = 0; round < 2; ++round) {
        const bool writing = round == 0;
        for (std::uint32_t address = 0; address < size;) {
            const bool gone_before = conduct.gone;
            const std::size_t limit = writing ? eeprom.write_run_limit(address) : eeprom.read_run_limit(address);
            const std::size_t count = std::min<std::size_t>(limit, size - address);
            FUZZ_CHECK(count > 0);
            const i2c::RunResult result =
                writing ? eeprom.write(address, std::span(image).subspan(address, count)) : eeprom.read(address, count);
            FUZZ_CHECK(result.bytes.size() <= count);
            if (gone_before) FUZZ_CHECK(result.outcome == i2c::Status::gone);
            if (result.outcome == i2c::Status::ok && !conduct.made_up) {
                FUZZ_CHECK(result.bytes.size() == count && cells_equal(chip.contents(), address, result.bytes));
            }
            address += static_cast<std::uint32_t>(count);
        }
    }
    const std::vector<std::uint8_t>& after = chip.contents();
    for (std::size_t a = 0; a < after.size(); ++a) FUZZ_CHECK(after[a] == before[a] || after[a] == image[a]);
}

}  // namespace cobaltine::fuzz
