#include "box/server/serve.hpp"

#include <array>

#include "box/server/termination.hpp"

namespace cobaltine::box {

BoxServer::BoxServer(const sim::BoxOptions& options)
    : box_(options, steady_now(),
           [this](std::uint8_t byte, Instant at, std::uint32_t rate) { answers_.add(byte, at, rate); }) {}

int BoxServer::serve(int fd, const std::function<std::uint32_t()>& line_rate) {
    const auto program_rate = [&line_rate] { return line_rate ? line_rate() : 0; };
    std::array<char, 4096> chunk;
    while (termination_signal() == 0) {
        answers_.write_due(fd, steady_now(), answers_.next_due() ? program_rate() : 0);
        const std::optional<Instant> due = answers_.next_due();
        // Nothing due: wait for the program (or a signal) without a time-out.
        const LineWait woken = wait_for_line(fd, answers_, due ? std::optional(*due - steady_now()) : std::nullopt);
        if (woken != LineWait::readable) continue;
        const std::span<const char> got = read_available(fd, chunk);
        const Instant arrived = steady_now();
        const std::uint32_t rate = got.empty() ? 0 : program_rate();
        for (const char byte : got) box_.receive(static_cast<std::uint8_t>(byte), arrived, rate);
    }
    return termination_signal();
}

}  // namespace cobaltine::box
