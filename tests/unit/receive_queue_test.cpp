// The serial link's reception of what a tty delivers with PARMRK: a pseudo-terminal never
// marks a byte, so the marks are fed here directly.
#include "services/receive_queue.hpp"
#include "services/marked_reception.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/failure.hpp"

namespace cobaltine {
namespace {

struct Received {
    std::string data;
    int line_errors = 0;
};

// The reads are fed one after the other into one reception, as the port does.
Received receive(const std::vector<std::string>& reads) {
    MarkedReception reception;
    Received received;
    for (const std::string& read : reads) {
        for (const char c : read) {
            const MarkedReception::Taken taken = reception.take(static_cast<std::uint8_t>(c));
            for (std::size_t i = 0; i < taken.count; ++i) received.data += static_cast<char>(taken.data[i]);
            received.line_errors += taken.line_error ? 1 : 0;
        }
    }
    return received;
}

TEST(MarkedReception, UnescapesDataAndTellsEveryMarkedError) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string data;
        int line_errors;
    };
    const Case cases[] = {
        {"plain bytes", {"N\x00\x41"s}, "N\x00\x41"s, 0},
        {"a data byte FFh comes doubled", {"\xFF\xFF\x12"s}, "\xFF\x12"s, 0},
        {"a parity or framing error on 41h", {"\x10\xFF\x00\x41\x11"s}, "\x10\x11"s, 1},
        {"a break", {"\xFF\x00\x00"s}, "", 1},
        {"a mark split across reads", {"\x20\xFF"s, "\x00"s, "\x41\x21"s}, "\x20\x21"s, 1},
        {"a doubled FFh split across reads", {"\xFF"s, "\xFF"s}, "\xFF"s, 0},
        {"two marks in a row", {"\xFF\x00\x41\xFF\x00\xFF"s}, "", 2},
        {"FFh before another byte is kept", {"\xFF\x41"s}, "\xFF\x41"s, 0},
    };
    for (const Case& c : cases) {
        const Received received = receive(c.reads);
        EXPECT_EQ(received.data, c.data) << c.name;
        EXPECT_EQ(received.line_errors, c.line_errors) << c.name;
    }
}

// What the next read reports ("" for nothing), and the bytes then in the queue.
std::pair<std::string, std::string> reported(ReceiveQueue& queue) {
    std::string failure;
    try {
        queue.report("/dev/ttyS0");
    } catch (const Failure& f) {
        failure = f.text();
    }
    std::string bytes;
    queue.take(queue.size(), bytes);
    return {failure, bytes};
}

TEST(ReceiveQueue, AMarkedErrorIsADeviceIoErrorAtTheNextRead) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::size_t capacity;
        std::string delivered;
        const char* failure;
        std::string kept;
    };
    const Case cases[] = {
        {"clean bytes", 512, "N\xFF\xFF"s, "", "N\xFF"s},
        {"a parity or framing error", 512, "\x10\xFF\x00\x41\x11"s, "Device I/O error", "\x10\x11"s},
        {"a break", 512, "\xFF\x00\x00"s, "Device I/O error", ""},
        {"more than the queue holds", 2, "abc"s, "Communication-buffer overflow", "ab"},
    };
    for (const Case& c : cases) {
        ReceiveQueue queue(c.capacity);
        for (const char b : c.delivered) queue.accept(static_cast<std::uint8_t>(b));
        EXPECT_EQ(reported(queue), (std::pair<std::string, std::string>{c.failure, c.kept})) << c.name;
        EXPECT_EQ(reported(queue).first, "") << c.name << ": told once";
    }
}

}  // namespace
}  // namespace cobaltine
