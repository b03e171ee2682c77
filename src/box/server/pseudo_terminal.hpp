#pragma once
// A pseudo-terminal for the box to sit behind. The slave side is set raw at once, so that
// nothing the program sends is echoed back before it configures the line itself, and one
// slave descriptor stays open for the pseudo-terminal's whole life, so that the master does
// not see a hang-up (EIO) between one opening of the slave and the next.
#include <cstdint>
#include <string>

#include "services/descriptor.hpp"

namespace cobaltine::box {

class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::system_error
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_.get(); }  // non-blocking
    const std::string& slave_path() const { return slave_path_; }
    // The rate the program has set on the slave side (0 when it cannot be read).
    std::uint32_t line_rate() const;

private:
    Descriptor master_;
    Descriptor slave_;
    std::string slave_path_;
};

}  // namespace cobaltine::box
