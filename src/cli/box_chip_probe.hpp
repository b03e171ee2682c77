#pragma once
// Chip detection's probe over the box's plain commands: "T" with the mode the probe's
// addressing needs (wide mode for a select past the first 64 KB), "C" with its select where
// the mode takes one, then "R" or "W" with the address bytes, low first.
#include <cstdint>
#include <optional>

#include "cli/chip_probe.hpp"
#include "cli/port_target.hpp"

namespace cobaltine::cli {

class BoxChipProbe final : public ChipProbe {
public:
    explicit BoxChipProbe(PortTarget& target) : target_(target) {}
    ProbeAnswer read(const ProbeAt& at) override;
    ProbeAnswer write(const ProbeAt& at, int value) override;

private:
    ProbeAnswer answer();  // the box's answer byte: it cannot tell whether the select was acknowledged
    void reach(const ProbeAt& at);
    void send_address(char command, const ProbeAt& at);

    PortTarget& target_;
    std::optional<std::uint8_t> mode_;
    std::optional<std::uint8_t> select_;
};

}  // namespace cobaltine::cli
