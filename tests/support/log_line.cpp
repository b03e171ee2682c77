#include "support/log_line.hpp"

#include <cstdio>

#include "sim/box_log.hpp"

namespace cobaltine::testing {

namespace {

std::string without_time(const std::string& line) { return line.substr(line.find(' ') + 1); }

std::string address_bytes(DeviceType type, int address) {
    std::string bytes(1, static_cast<char>(address & 0xFF));
    if (device_type_info(type).addressing == AddressingClass::two_byte)
        bytes += static_cast<char>((address >> 8) & 0xFF);
    return bytes;
}

}  // namespace

std::string LogLine::answer(std::string_view bytes) const {
    return without_time(sim::format_log_line(Duration{}, sent_, bytes));
}

std::string LogLine::no_answer() const { return answer(std::string_view{}); }

LogLine read_at(DeviceType type, int address) { return LogLine("R" + address_bytes(type, address)); }

LogLine write_at(DeviceType type, int address, int byte) {
    return LogLine("W" + address_bytes(type, address) + static_cast<char>(byte));
}

LogLine block_select(int address) { return sent('C', 0xA0 | (2 * (address / 256))); }

std::ostream& operator<<(std::ostream& out, const LoggedFrame& frame) {
    return out << frame.letter << ' ' << frame.address << '+' << frame.count;
}

std::optional<LoggedFrame> logged_frame(const std::string& line) {
    unsigned letter = 0, high = 0, low = 0, count = 0;
    if (std::sscanf(line.c_str(), "%x %x %x %x", &letter, &high, &low, &count) != 4) return std::nullopt;
    if (letter != 'r' && letter != 'w') return std::nullopt;
    return LoggedFrame{static_cast<char>(letter), static_cast<int>(high * 256 + low),
                       count == 0 ? 256 : static_cast<int>(count)};
}

std::vector<LoggedFrame> logged_frames(const std::vector<std::string>& log) {
    std::vector<LoggedFrame> frames;
    for (const std::string& line : log)
        if (const std::optional<LoggedFrame> frame = logged_frame(line)) frames.push_back(*frame);
    return frames;
}

}  // namespace cobaltine::testing
