#pragma once
// The 8250 registers that the probe touches, emulated over the port hardware: the scratch
// register kept here (present when the port's device is a tty), modem control driving DTR
// and RTS, modem status read from CTS/DSR/RI/DCD with change bits computed here.
#include <array>
#include <cstdint>

namespace cobaltine {

class PortProvider;

class IoPorts {
public:
    virtual ~IoPorts() = default;
    virtual void write(std::uint16_t address, std::uint8_t value) = 0;
    virtual std::uint8_t read(std::uint16_t address) = 0;
};

class EmulatedIoPorts final : public IoPorts {
public:
    explicit EmulatedIoPorts(PortProvider& ports) : ports_(ports) {}
    void write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t read(std::uint16_t address) override;

private:
    struct Controller {
        std::uint8_t scratch = 0;
        std::uint8_t last_status = 0;  // lines as last read, for the change bits
        std::uint8_t modem_control = 0;
    };
    PortProvider& ports_;
    std::array<Controller, 4> controllers_{};  // 3F8h, 2F8h, 3E8h, 2E8h
};

}  // namespace cobaltine
