#include "services/port_registers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "services/serial_port.hpp"

namespace cobaltine {
namespace {

struct FakeHardware final : PortHardware {
    bool present = true;
    ModemLines lines;
    std::vector<std::pair<bool, bool>> modem_control;  // DTR, RTS as set

    bool controller_present() override { return present; }
    void set_modem_control(bool dtr, bool rts) override { modem_control.emplace_back(dtr, rts); }
    ModemLines modem_lines() override { return lines; }
};

struct FakePorts final : PortProvider {
    std::map<int, FakeHardware*> hardware_by_com;
    std::unique_ptr<SerialPort> open(int, const LinkSettings&) override { return nullptr; }
    PortHardware* hardware(int com) override {
        const auto it = hardware_by_com.find(com);
        return it == hardware_by_com.end() ? nullptr : it->second;
    }
};

class PortRegisters : public ::testing::Test {
protected:
    PortRegisters() { ports.hardware_by_com = {{1, &com1}, {2, &com2}}; }
    FakeHardware com1, com2;
    FakePorts ports;
    EmulatedIoPorts io{ports};
};

TEST_F(PortRegisters, ScratchKeptPerController) {
    io.write(0x3FF, 0x55);
    io.write(0x2FF, 0xAA);
    EXPECT_EQ(io.read(0x3FF), 0x55);
    EXPECT_EQ(io.read(0x2FF), 0xAA);
    io.write(0x3FF, 0xAA);
    EXPECT_EQ(io.read(0x3FF), 0xAA);
}

TEST_F(PortRegisters, NoControllerReadsFloatingBusAndDropsWrites) {
    com2.present = false;
    for (const int base : {0x2F8, 0x3E8, 0x2E8}) {  // COM2 not present, COM3/COM4 no hardware
        io.write(static_cast<std::uint16_t>(base + 7), 0x55);
        io.write(static_cast<std::uint16_t>(base + 4), 0x0B);
        for (std::uint16_t offset = 0; offset < 8; ++offset)
            EXPECT_EQ(io.read(static_cast<std::uint16_t>(base + offset)), 0xFF) << std::hex << base + offset;
    }
    EXPECT_TRUE(com2.modem_control.empty());
    EXPECT_EQ(io.read(0x300), 0xFF);  // nothing decodes there
}

TEST_F(PortRegisters, ModemControlDrivesDtrAndRts) {
    io.write(0x3FC, 0x0B);
    io.write(0x3FC, 0x01);
    io.write(0x3FC, 0x02);
    io.write(0x3FC, 0x00);
    const std::vector<std::pair<bool, bool>> expected{{true, true}, {true, false}, {false, true}, {false, false}};
    EXPECT_EQ(com1.modem_control, expected);
    EXPECT_TRUE(com2.modem_control.empty());
}

TEST_F(PortRegisters, ModemStatusLinesAndChangeBits) {
    com1.lines = {.cts = true, .dsr = true, .ri = false, .dcd = false};
    EXPECT_EQ(io.read(0x3FE), 0x33);  // first read: both lines came on since "before"
    EXPECT_EQ(io.read(0x3FE), 0x30);  // the read cleared them
    com1.lines.dsr = false;
    com1.lines.ri = true;
    EXPECT_EQ(io.read(0x3FE), 0x52);  // delta DSR; RI coming on sets no bit
    com1.lines.ri = false;
    EXPECT_EQ(io.read(0x3FE), 0x14);  // trailing edge of RI
    com1.lines.dcd = true;
    com1.lines.cts = false;
    EXPECT_EQ(io.read(0x3FE), 0x89);  // delta DCD and delta CTS
    EXPECT_EQ(io.read(0x3FE), 0x80);
    EXPECT_EQ(io.read(0x2FE), 0x00);  // COM2 keeps its own history: all off, nothing changed
}

}  // namespace
}  // namespace cobaltine
