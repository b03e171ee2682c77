#include "box/server/adapter_serve.hpp"

#include <array>

#include "box/server/line_io.hpp"
#include "box/server/termination.hpp"

namespace cobaltine::box {

int serve_adapter(int fd, adapter::AdapterPort& port) {
    AnswerQueue answers;
    std::array<char, 4096> chunk;
    while (termination_signal() == 0) {
        answers.write_due(fd, steady_now());
        const LineWait woken = wait_for_line(fd, answers, std::nullopt);
        if (woken != LineWait::readable) continue;
        const std::span<const char> got = read_available(fd, chunk);
        port.send(std::string_view(got.data(), got.size()));
        const Instant now = steady_now();
        for (const char byte : port.read_bytes(port.bytes_waiting())) answers.add(static_cast<std::uint8_t>(byte), now);
    }
    return termination_signal();
}

}  // namespace cobaltine::box
