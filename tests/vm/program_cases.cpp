// The real program on a real kernel's I2C adapters, in the VM: cobaltine read, program,
// verify, erase and blank on --port i2c:/dev/i2c-N.
//   vm-program-cases stub       i2c-stub (SMBus only): a 24C08 works, a 24C256 is refused
//   vm-program-cases mcp2221    hid-mcp2221 over uhid: 24C02, 24C16, 24C256, no chip
#include <chrono>
#include <cstdio>
#include <string>

#include "adapter_wait.hpp"
#include "case_report.hpp"
#include "device_control.hpp"
#include "program_run.hpp"

namespace cobaltine::vm {
namespace {

int stub_cases() {
    const std::string path = adapter_named("SMBus stub driver", std::chrono::seconds(5));
    if (!CaseReport("cli-stub-adapter-found").expect(!path.empty(), "no adapter named \"SMBus stub driver\"")) return 1;
    const std::string port = "i2c:" + path;
    every_pass("cli-stub-24c08", port, "24c08", 1024);
    {
        CaseReport report("cli-stub-24c256-refused");
        std::remove(read_file);
        const Run read = cobaltine("read", port, "24c256", read_file);
        report.expect(read.status == 4, why("read", read));
        report.expect(read.err.find("this adapter cannot address a 24C32 or larger (SMBus only)") != std::string::npos,
                      "said: " + read.err);
        report.expect(contents(read_file).empty(), "a file was written");
    }
    return 0;
}

int mcp2221_cases() {
    SteadyClock clock;
    const auto boot_started = std::chrono::steady_clock::now();
    const std::string path = adapter_named("MCP2221 usb-i2c bridge", std::chrono::seconds(60));
    if (!CaseReport("cli-mcp2221-adapter-found").expect(!path.empty(), "no adapter named \"MCP2221 usb-i2c bridge\""))
        return 1;
    DeviceControl control;
    {
        CaseReport report("cli-mcp2221-ready");
        auto opened = linux_i2c::LinuxI2cBus::open(path);
        if (!report.expect(opened.bus != nullptr, opened.problem)) return 1;
        control.command("chip 24C02");
        if (!report.expect(first_transfer_through(*opened.bus, clock, std::chrono::seconds(40)),
                           "no transfer got through: " + opened.bus->last_error()))
            return 1;
        measure("cli-mcp2221.ready.ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - boot_started)
                                                           .count()));
    }
    const std::string port = "i2c:" + path;
    control.command("chip 24C02");
    every_pass("cli-mcp2221-24c02", port, "24c02", 256);
    control.command("chip 24C16");
    every_pass("cli-mcp2221-24c16", port, "24c16", 2048);
    control.command("chip 24C256");
    every_pass("cli-mcp2221-24c256", port, "24c256", 32768, {.erase = false, .measure = true});
    {
        CaseReport report("cli-mcp2221-missing-chip");
        control.command("chip none");
        std::remove(read_file);
        const Run read = cobaltine("read", port, "24c02", read_file);
        report.expect(read.status == 1, why("read", read));
        report.expect((read.out + read.err).find("no chip answers") != std::string::npos,
                      "said: " + read.out + read.err);
        report.expect(contents(read_file).empty(), "the empty socket left a file");
        write_file(image_file, pattern(256, 1));
        const Run program = cobaltine("program", port, "24c02", image_file);
        report.expect(program.status == 1, why("program", program));
        report.expect((program.out + program.err).find("no chip answers") != std::string::npos,
                      "said: " + program.out + program.err);
    }
    return 0;
}

}  // namespace
}  // namespace cobaltine::vm

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "stub") return cobaltine::vm::stub_cases();
    if (what == "mcp2221") return cobaltine::vm::mcp2221_cases();
    std::fprintf(stderr, "usage: vm-program-cases stub|mcp2221\n");
    return 2;
}
