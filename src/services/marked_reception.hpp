#pragma once
// What a tty delivers with PARMRK set and ISTRIP clear: a data byte FFh arrives doubled
// (FF FF), and a byte received with a parity or framing error, or a break, arrives marked
// as FF 00 x (x = 00 for a break). The bytes are taken one at a time as they come, so a
// mark split across two reads is still seen whole.
#include <array>
#include <cstddef>
#include <cstdint>

namespace cobaltine {

class MarkedReception {
public:
    struct Taken {
        std::array<std::uint8_t, 2> data{};
        std::size_t count = 0;    // data bytes that this byte completed (0 to 2)
        bool line_error = false;  // it completed an FF 00 x mark
    };

    Taken take(std::uint8_t byte);

private:
    enum class Mark { none, escape, marked };  // after FF; after FF 00
    Mark mark_ = Mark::none;
};

}  // namespace cobaltine
