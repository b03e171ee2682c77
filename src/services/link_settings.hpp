#pragma once
// The serial settings text, such as ":9600,N,8,1,DS100", parsed into values.
#include <string_view>

#include "services/clock.hpp"

namespace cobaltine {

struct LinkSettings {
    int baud = 9600;
    char parity = 'N';  // N, E, O, S, M
    int data_bits = 8;
    int stop_bits = 1;
    std::chrono::milliseconds cts_timeout{1000};
    std::chrono::milliseconds dsr_timeout{1000};
    std::chrono::milliseconds dcd_timeout{0};  // 0: DCD not watched
    std::chrono::milliseconds open_timeout() const;  // 10 x max(DCD, DSR)
    std::size_t receive_queue = 512;
    std::size_t transmit_queue = 512;
};

// A text it cannot carry out is a failure ("Bad file name" with a place naming the option).
LinkSettings parse_link_settings(std::string_view text);

}  // namespace cobaltine
