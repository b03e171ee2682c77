#pragma once
// Channels 1 to 3: the serial link and two files. Output files are written to a temporary
// file beside the target and renamed over it on close, so a failure or a kill mid-way
// leaves the old file whole. Binary channels read through a memory copy.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "services/serial_port.hpp"

namespace cobaltine {

class PortProvider;

class Channels {
public:
    static constexpr int count = 3;
    explicit Channels(PortProvider& ports);
    ~Channels();
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    // Files. Failures carry the texts of the failure table.
    void open_output(int channel, std::string_view name);
    void open_binary(int channel, std::string_view name);  // created empty when missing
    // Created empty when missing. Only the first `limit` bytes are taken: the rest of a
    // file, however large, is never read.
    void open_binary_read_only(int channel, std::string_view name, std::size_t limit = SIZE_MAX);
    void write(int channel, std::string_view bytes);
    char read_next_byte(int channel);  // 00h and the end flag at or beyond the end
    bool at_end(int channel) const;
    void close(int channel);  // a free channel is skipped
    void close_all();         // the serial channel too; then the disk flush
    // Drops an output channel without writing it: its target stays as it was. Any other
    // open channel is closed as by close(); a free one is skipped.
    void abandon(int channel);
    bool is_open(int channel) const;

    // The serial channel, always channel 1: "COM1" or "COM2" followed by the settings text.
    void open_serial(std::string_view name_and_settings);
    SerialPort& serial();  // the open serial channel ("Bad file name or number" if none)
    bool serial_open() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The leftovers of an output that was killed mid-way, removed at start-up. The temporary
// of a run still writing (another program in the same folder) is locked and left alone.
void remove_stale_temporaries(std::string_view directory);

}  // namespace cobaltine
