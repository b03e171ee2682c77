// The EEPROM work through a real kernel's I2C adapters, in the VM:
//   vm-eeprom-cases stub       i2c-stub (SMBus only) standing for a 24C08 at 50h-53h
//   vm-eeprom-cases mcp2221    hid-mcp2221 over uhid, the chip model in vm-mcp2221-device
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapter_wait.hpp"
#include "adapters/linux_i2c/adapter_survey.hpp"
#include "adapters/linux_i2c/linux_i2c_bus.hpp"
#include "case_report.hpp"
#include "device_control.hpp"
#include "i2c/eeprom_on_bus.hpp"

namespace cobaltine::vm {
namespace {

using chips::ChipType;
using i2c::EepromGeometry;
using i2c::EepromOnBus;
using i2c::Status;
using linux_i2c::LinuxI2cBus;

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8) + seed) & 0xFF);
    return bytes;
}

const char* outcome_name(Status o) {
    switch (o) {
    case Status::ok: return "ok";
    case Status::no_acknowledge: return "no_chip";
    case Status::still_busy: return "still_busy";
    case Status::gone: return "gone";
    case Status::failed: return "failed";
    case Status::unsupported: return "unsupported";
    case Status::bus_error: return "bus_error";
    case Status::refused: return "refused";
    case Status::data_refused: return "data_refused";
    case Status::timeout: return "timeout";
    case Status::stall: return "stall";
    case Status::short_reply: return "short_reply";
    }
    return "?";
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

// Waits with inotify for the node to go.
bool node_vanished(const std::string& path, std::chrono::seconds limit) {
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, "/dev", IN_DELETE);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool gone = access(path.c_str(), F_OK) != 0;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{watch, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            (void)!read(watch, events, sizeof events);
        }
        gone = access(path.c_str(), F_OK) != 0;
    }
    close(watch);
    return gone;
}

struct RoundTrip {
    std::string case_name;
    ChipType type;
};

// Program, read, verify and erase the whole chip; the chip's cells must equal what was sent.
void round_trip(LinuxI2cBus& bus, const RoundTrip& trip, SteadyClock& clock, bool measure_it) {
    CaseReport report(trip.case_name);
    EepromOnBus eeprom(bus, EepromGeometry::of(trip.type), clock);
    const std::size_t size = chips::chip(trip.type).size;
    const auto image = pattern(size, static_cast<unsigned>(size));

    const auto ioctls_before_program = bus.ioctls();
    const auto program_started = std::chrono::steady_clock::now();
    const auto programmed = eeprom.write(0, image);
    const auto program_took = std::chrono::steady_clock::now() - program_started;
    const auto program_ioctls = bus.ioctls() - ioctls_before_program;
    report.expect(programmed.outcome == Status::ok,
                  std::string("program: ") + outcome_name(programmed.outcome) + " " + bus.last_error());
    report.expect(programmed.bytes == image, "program: read-back differs");

    const auto ioctls_before_read = bus.ioctls();
    const auto read_started = std::chrono::steady_clock::now();
    const auto read = eeprom.read(0, size);
    const auto read_took = std::chrono::steady_clock::now() - read_started;
    const auto read_ioctls = bus.ioctls() - ioctls_before_read;
    report.expect(read.outcome == Status::ok, std::string("read: ") + outcome_name(read.outcome));
    report.expect(read.bytes == image, "verify: the chip's bytes differ from the image");

    const std::vector<std::uint8_t> blank(size, 0xFF);
    const auto erased = eeprom.write(0, blank);
    report.expect(erased.outcome == Status::ok, std::string("erase: ") + outcome_name(erased.outcome));
    report.expect(erased.bytes == blank, "erase: read-back is not FFh");
    report.expect(eeprom.read(0, size).bytes == blank, "erase: the chip is not blank after it");

    if (measure_it) {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        const std::string name = chips::chip(trip.type).name.data();
        measure(trip.case_name + ".read.ioctls", std::to_string(read_ioctls));
        measure(trip.case_name + ".read.ms", std::to_string(duration_cast<milliseconds>(read_took).count()));
        measure(trip.case_name + ".program.ioctls", std::to_string(program_ioctls));
        measure(trip.case_name + ".program.ms", std::to_string(duration_cast<milliseconds>(program_took).count()));
    }
}

void expect_survey(const std::string& path, const std::vector<std::uint8_t>& answering, bool smbus_only) {
    CaseReport report("survey-lists-" + path.substr(5));
    for (const auto& listing : linux_i2c::survey_adapters()) {
        if (listing.path != path) continue;
        report.expect(listing.error.empty(), "open: " + listing.error);
        report.expect(listing.smbus_only == smbus_only, "smbus_only is wrong");
        std::string got;
        for (auto a : listing.answering) got += hex(a) + " ";
        report.expect(listing.answering == answering, "answering: " + got);
        return;
    }
    report.expect(false, "not listed");
}

int stub_cases() {
    SteadyClock clock;
    const std::string path = adapter_named("SMBus stub driver", std::chrono::seconds(5));
    {
        CaseReport found("stub-adapter-found");
        if (!found.expect(!path.empty(), "no adapter named \"SMBus stub driver\"")) return 1;
    }
    expect_survey(path, {0x50, 0x51, 0x52, 0x53}, true);
    auto opened = LinuxI2cBus::open(path);
    if (!opened.bus) {
        CaseReport("stub-open").expect(false, opened.problem);
        return 1;
    }
    LinuxI2cBus& bus = *opened.bus;
    {
        CaseReport report("stub-is-smbus-only");
        report.expect(bus.capabilities().smbus_block_only, "I2C_FUNCS says plain I2C");
    }
    round_trip(bus, {"stub-24c02", ChipType::c24c02}, clock, false);
    round_trip(bus, {"stub-24c08", ChipType::c24c08}, clock, false);
    {
        // A 24C16 on a bus with only 50h-53h: the upper half has no chip and reads FFh.
        CaseReport report("stub-24c16-upper-blocks-missing");
        EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c16), clock);
        const auto lower = eeprom.read(0, 1024);
        const auto upper = eeprom.read(1024, 1024);
        report.expect(lower.outcome == Status::ok, std::string("lower: ") + outcome_name(lower.outcome));
        report.expect(upper.outcome == Status::no_acknowledge, std::string("upper: ") + outcome_name(upper.outcome));
        report.expect(upper.bytes == std::vector<std::uint8_t>(1024, 0xFF), "upper half is not FFh");
        // i2c-stub answers an address it does not hold with ENODEV, the adapter still there.
        report.expect(bus.last_error().find(std::strerror(ENODEV)) != std::string::npos,
                      "the kernel's code was not ENODEV: " + bus.last_error());
    }
    {
        CaseReport report("stub-24c256-refused");
        EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c256), clock);
        const auto before = bus.ioctls();
        report.expect(eeprom.read(0, 64).outcome == Status::unsupported, "a read was tried");
        report.expect(eeprom.unsupported_reason() == i2c::smbus_two_byte_refusal, "no reason given");
        report.expect(bus.ioctls() == before, "the bus was used");
    }
    return 0;
}

// The same adapter as one not known by name: it starts at long reads and writes, as any
// other adapter would.
class UnnamedBus final : public i2c::Bus {
public:
    explicit UnnamedBus(i2c::Bus& inner) : inner_(inner) {}
    i2c::Status transfer(std::span<i2c::Message> messages) override { return inner_.transfer(messages); }
    i2c::Capabilities capabilities() const override {
        return linux_i2c::plain_capabilities("an adapter of no name we know");
    }
    std::string name() const override { return "unnamed"; }

private:
    i2c::Bus& inner_;
};

// What the kernel's driver makes of the chip's answers to one long read and one long write.
std::string long_transfer(LinuxI2cBus& bus, i2c::Message::Direction direction, std::size_t length) {
    std::vector<i2c::Message> messages;
    if (direction == i2c::Message::Direction::read) {
        messages.push_back({0x50, i2c::Message::Direction::write, {0x00, 0x00}});
        messages.push_back({0x50, direction, std::vector<std::uint8_t>(length)});
    } else {
        messages.push_back({0x50, direction, std::vector<std::uint8_t>(length, 0x5A)});
    }
    return bus.transfer(messages) == i2c::Status::ok ? "ok" : bus.last_error();
}

// Long transfers through hid-mcp2221 on the chip's real answers (54h on every read piece but
// the last, a busy engine between a write's reports): the program reads and writes right,
// named as an MCP2221 or not.
void mcp2221_long_transfers(LinuxI2cBus& bus, DeviceControl& control, SteadyClock& clock) {
    CaseReport report("mcp2221-long-transfers");
    control.command("chip 24C256");
    const std::string read = long_transfer(bus, i2c::Message::Direction::read, 100);
    const std::string written = long_transfer(bus, i2c::Message::Direction::write, 2 + 64);
    measure("mcp2221.read100", "\"" + read + "\"");
    measure("mcp2221.write66", "\"" + written + "\"");
    const auto image = pattern(4096, 77);
    EepromOnBus named(bus, EepromGeometry::of(ChipType::c24c256), clock);
    const auto programmed = named.write(0, image);
    report.expect(programmed.outcome == Status::ok && programmed.bytes == image,
                  std::string("program: ") + outcome_name(programmed.outcome) + " " + bus.last_error());
    UnnamedBus unnamed_bus(bus);
    EepromOnBus unnamed(unnamed_bus, EepromGeometry::of(ChipType::c24c256), clock);
    const auto before = bus.ioctls();
    const auto got = unnamed.read(0, image.size());
    report.expect(got.outcome == Status::ok && got.bytes == image,
                  std::string("read as unnamed: ") + outcome_name(got.outcome) + " " + bus.last_error());
    measure("mcp2221.unnamed_read4096.ioctls", std::to_string(bus.ioctls() - before));
}

int mcp2221_cases() {
    SteadyClock clock;
    const auto boot_started = std::chrono::steady_clock::now();
    const std::string path = adapter_named("MCP2221 usb-i2c bridge", std::chrono::seconds(60));
    {
        CaseReport found("mcp2221-adapter-found");
        if (!found.expect(!path.empty(), "no adapter named \"MCP2221 usb-i2c bridge\"")) return 1;
    }
    DeviceControl control;
    auto opened = LinuxI2cBus::open(path);
    if (!opened.bus) {
        CaseReport("mcp2221-open").expect(false, opened.problem);
        return 1;
    }
    LinuxI2cBus& bus = *opened.bus;
    {
        CaseReport report("mcp2221-first-transfer");
        control.command("chip 24C02");
        report.expect(first_transfer_through(bus, clock, std::chrono::seconds(40)), "read: " + bus.last_error());
        measure("mcp2221.ready.ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - boot_started)
                                                       .count()));
    }
    {
        CaseReport report("mcp2221-is-plain-i2c");
        report.expect(!bus.capabilities().smbus_block_only, "SMBus only");
    }
    control.command("chip 24C02");
    round_trip(bus, {"mcp2221-24c02", ChipType::c24c02}, clock, false);
    control.command("chip 24C16");
    expect_survey(path, {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}, false);
    round_trip(bus, {"mcp2221-24c16", ChipType::c24c16}, clock, false);
    control.command("chip 24C256");
    round_trip(bus, {"mcp2221-24c256", ChipType::c24c256}, clock, true);
    mcp2221_long_transfers(bus, control, clock);
    {
        CaseReport report("mcp2221-missing-chip");
        control.command("chip none");
        EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c256), clock);
        const auto read = eeprom.read(0x100, 64);
        report.expect(read.outcome == Status::no_acknowledge, std::string("read: ") + outcome_name(read.outcome));
        report.expect(read.bytes == std::vector<std::uint8_t>(64, 0xFF), "did not read FFh");
        const auto written = eeprom.write(0x100, std::vector<std::uint8_t>(64, 0x00));
        report.expect(written.outcome == Status::no_acknowledge,
                      std::string("write: ") + outcome_name(written.outcome));
        measure("mcp2221.no_acknowledge.error", "\"" + bus.last_error() + "\"");
    }
    {
        CaseReport report("mcp2221-stuck-cell");
        control.command("chip 24C16");
        control.command("stick 1234 00");
        EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c16), clock);
        const std::vector<std::uint8_t> page(16, 0xA5);
        const auto written = eeprom.write(1232, page);  // 1232 = 4D0h, the page holding 1234
        report.expect(written.outcome == Status::ok, std::string("write: ") + outcome_name(written.outcome));
        for (std::size_t i = 0; i < page.size(); ++i) {
            const std::uint8_t expected = i == 2 ? 0x00 : 0xA5;
            report.expect(written.bytes[i] == expected,
                          "read-back at " + std::to_string(1232 + i) + " is " + hex(written.bytes[i]));
        }
    }
    {
        // The real program's read, unplugged in its middle: a plain failure naming the gone
        // adapter, no file, no hang. The device is gone after it; the case below pulls the
        // plug again on a bus it holds open.
        CaseReport report("cli-mcp2221-unplugged-mid-read");
        control.command("chip 24C256");
        control.command("unplug-after 40");
        const char* out_file = "/tmp/unplugged.bin";
        std::remove(out_file);
        const std::string line = "COBALTINE_COM1=none COBALTINE_COM2=none cobaltine read " + std::string(out_file) +
                                 " -q -p i2c:" + path + " -t 24c256 2>/tmp/unplugged.err";
        const auto started = std::chrono::steady_clock::now();
        const int status = std::system(line.c_str());
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::ifstream err_in("/tmp/unplugged.err");
        const std::string said{std::istreambuf_iterator<char>(err_in), {}};
        // The status of a port that cannot be used, as for a box whose line hung up.
        report.expect(WIFEXITED(status) && WEXITSTATUS(status) == 4, "status " + std::to_string(status) + ": " + said);
        report.expect(said.find("the adapter went away") != std::string::npos, "said: " + said);
        report.expect(!std::ifstream(out_file).good(), "a file was written");
        measure("cli-mcp2221.unplugged.ms", std::to_string(ms));
        measure("cli-mcp2221.unplugged.said", "\"" + said.substr(0, said.find('\n')) + "\"");
        report.expect(node_vanished(path, std::chrono::seconds(10)), "the node stayed");
    }
    {
        // Last, as it ends the device: pulling the plug while the adapter is open.
        CaseReport report("mcp2221-unplugged");
        control.command("chip 24C02");
        control.command("unplug");
        report.expect(node_vanished(path, std::chrono::seconds(10)), "the node stayed");
        EepromOnBus eeprom(bus, EepromGeometry::of(ChipType::c24c02), clock);
        const auto read = eeprom.read(0, 16);
        report.expect(read.outcome == Status::gone,
                      std::string("read: ") + outcome_name(read.outcome) + " " + bus.last_error());
        measure("mcp2221.unplugged.error", "\"" + bus.last_error() + "\"");
    }
    return 0;
}

}  // namespace
}  // namespace cobaltine::vm

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "stub") return cobaltine::vm::stub_cases();
    if (what == "mcp2221") return cobaltine::vm::mcp2221_cases();
    std::fprintf(stderr, "usage: vm-eeprom-cases stub|mcp2221\n");
    return 2;
}
