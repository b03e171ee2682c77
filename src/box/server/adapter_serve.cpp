#include "box/server/adapter_serve.hpp"

#include <array>

#include "box/server/bus_box.hpp"
#include "box/server/line_io.hpp"
#include "box/server/termination.hpp"

namespace cobaltine::box {

int serve_adapter(int fd, adapters::AdapterPort& port, const std::function<std::uint32_t()>& line_rate) {
    const auto program_rate = [&line_rate] { return line_rate ? line_rate() : 0; };
    AnswerQueue answers;
    // Every answer is due as soon as the bus work behind it is done.
    BusBox box(port, [&answers](std::uint8_t byte, std::uint32_t rate) { answers.add(byte, Instant::min(), rate); });
    std::array<char, 4096> chunk;
    while (termination_signal() == 0) {
        answers.write_due(fd, steady_now(), answers.next_due() ? program_rate() : 0);
        const LineWait woken = wait_for_line(fd, answers, std::nullopt);
        if (woken != LineWait::readable) continue;
        const std::span<const char> got = read_available(fd, chunk);
        const Instant arrived = port.clock().now();
        const std::uint32_t rate = got.empty() ? 0 : program_rate();
        for (const char byte : got) box.receive(static_cast<std::uint8_t>(byte), arrived, rate);
    }
    return termination_signal();
}

}  // namespace cobaltine::box
