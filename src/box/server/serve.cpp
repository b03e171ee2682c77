#include "box/server/serve.hpp"

#include <array>

#include "box/server/termination.hpp"

namespace cobaltine::box {

BoxServer::BoxServer(const BoxOptions& options)
    : box_(options, steady_now(), [this](std::uint8_t byte, Instant at) { answers_.add(byte, at); }) {}

int BoxServer::serve(int fd) {
    std::array<char, 4096> chunk;
    while (termination_signal() == 0) {
        answers_.write_due(fd, steady_now());
        const std::optional<Instant> due = answers_.next_due();
        // Nothing due: wait for the program (or a signal) without a time-out.
        const LineWait woken = wait_for_line(fd, answers_, due ? std::optional(*due - steady_now()) : std::nullopt);
        if (woken != LineWait::readable) continue;
        const std::span<const char> got = read_available(fd, chunk);
        const Instant arrived = steady_now();
        for (const char byte : got) box_.receive(static_cast<std::uint8_t>(byte), arrived);
    }
    return termination_signal();
}

}  // namespace cobaltine::box
