#pragma once
// Chip detection's probe straight over a direct adapter's bus, which sees what the box's plain
// commands cannot: whether a select was acknowledged (one current-address read per select,
// which changes nothing in the chip), and a transfer cut short by a byte not acknowledged.
// A read with two address bytes is one combined transfer, its repeated START before any STOP,
// so a one-byte part drops the second address byte it took as data.
#include <cstdint>
#include <map>

#include "adapters/registry/adapter_box.hpp"
#include "cli/chip_probe.hpp"
#include "i2c/eeprom_geometry.hpp"

namespace cobaltine::cli {

class BusChipProbe final : public ChipProbe {
public:
    explicit BusChipProbe(adapters::AdapterBox& adapter) : port_(adapter) {}
    ProbeAnswer read(const ProbeAt& at) override;
    ProbeAnswer write(const ProbeAt& at, int value) override;
    // The bus transfers tried again after an adapter error (i2c/eeprom_on_bus.hpp).
    int transfers_retried() const { return transfers_retried_; }

private:
    i2c::EepromGeometry geometry_of(const ProbeAt& at) const;
    bool selected(const i2c::EepromGeometry& geometry);
    // Throws the lost line's failure for an adapter that went away or failed.
    void check(i2c::Status outcome) { port_.check(outcome); }

    adapters::AdapterBox& port_;
    std::map<std::uint8_t, bool> selects_;  // bus address -> acknowledged
    int transfers_retried_ = 0;
};

}  // namespace cobaltine::cli
