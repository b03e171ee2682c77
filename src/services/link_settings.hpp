#pragma once
// The serial settings text, such as ":9600,N,8,1,DS100", parsed into values.
//
// Grammar: an optional leading colon, then comma-separated fields. The first four are
// positional (baud, parity N E O S M, data bits 5 to 8, stop bits 1 or 2); an empty one keeps
// its default, and the first field that is an option name ends the positional part. Options:
// CS[n] DS[n] CD[n] (line time-outs in ms, 0 or no number: not watched), OP[n] (open
// time-out in ms), RS (RTS not driven), RB[n] TB[n] (queue sizes), BIN (raw data, always so)
// and PE (parity checking, always on). Letters may be of either case; an option given twice,
// ASC, LF and anything else the port cannot carry out are refused.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "services/clock.hpp"

namespace cobaltine {

// Each queue's size when the settings name none (the program's own link names none).
inline constexpr std::size_t default_queue_size = 512;

struct LinkSettings {
    int baud = 9600;
    char parity = 'N';  // N, E, O, S, M
    int data_bits = 8;
    int stop_bits = 1;
    std::chrono::milliseconds cts_timeout{1000};
    std::chrono::milliseconds dsr_timeout{1000};
    std::chrono::milliseconds dcd_timeout{0};        // 0: DCD not watched
    std::chrono::milliseconds open_timeout() const;  // 10 x max(DCD, DSR) unless OP was given
    std::size_t receive_queue = default_queue_size;
    std::size_t transmit_queue = default_queue_size;
    bool rts_driven = true;                                        // false with RS
    std::optional<std::chrono::milliseconds> open_timeout_option;  // OP
};

// A text it cannot carry out is a failure ("Bad file name" with a place naming the field).
LinkSettings parse_link_settings(std::string_view text);

}  // namespace cobaltine
