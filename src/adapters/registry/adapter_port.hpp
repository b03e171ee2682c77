#pragma once
// The serial port of a direct adapter: the box's plain commands answered in the program over
// the adapter's bus, written once for every adapter.
//   F  the adapter's name, where a box's firmware text stands
//   N  a byte: the adapter answers (it opened and said what it can do)
//   T  the addressing mode (one-byte, two-byte, wide);  C  the device select of one-byte
//      mode, or the address bits 17:16 of wide mode
//   R  the byte read;  W  the byte written, polled and read back
// A chip that does not answer reads FFh. Answers wait at once; other bytes (the Verify lead)
// are dropped. An adapter that went away fails the next exchange as a line that hung up.
#include <cstdint>
#include <string>

#include "adapters/registry/adapter_box.hpp"
#include "i2c/eeprom_on_bus.hpp"
#include "services/serial_port.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::adapters {

class AdapterPort final : public SerialPort {
public:
    explicit AdapterPort(AdapterBox& box);

    AdapterBox& adapter() { return box_; }
    i2c::Bus& bus() { return *box_.bus(); }
    Clock& clock() { return box_.clock(); }
    std::uint8_t pins() const { return box_.pins(); }
    // The addressing mode of the last "T" taken: two address bytes (two-byte or wide mode).
    bool two_byte_mode() const { return wire::sends_high_byte(mode_); }
    bool wide_mode() const { return mode_ == wire::wide_mode; }
    void check(i2c::Status outcome) { box_.check(outcome); }

    void send(std::string_view bytes) override;
    std::size_t bytes_waiting() override;
    bool wait_for_byte(Instant deadline) override;
    std::string read_bytes(std::size_t n) override;
    void close() override {}

private:
    bool take_command();  // false when the command in front is not whole yet
    int read_cell(std::uint32_t address);
    int write_cell(std::uint32_t address, std::uint8_t value);
    i2c::EepromGeometry cell_geometry() const;

    AdapterBox& box_;
    std::string pending_;  // bytes sent, not yet a whole command
    std::string answers_;
    std::uint8_t mode_ = wire::one_byte_mode;  // of the last "T" taken
    std::uint8_t select_ = wire::select_base;  // of the last "C"
};

}  // namespace cobaltine::adapters
