// The real program on a CH341A in the VM: dummy_hcd (full speed) and FunctionFS carry
// ch341a-gadget, the device model with a chip behind it, to the kernel's USB host side, and
// cobaltine finds it with libusb as it would find a board: --port ch341a.
//   vm-ch341a-cases
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_report.hpp"
#include "ch341a_gadget_child.hpp"
#include "program_run.hpp"

namespace cobaltine::vm {
namespace {

constexpr const char* port = "ch341a";

std::string first_line(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The device as the host's USB core sees it: a full-speed device (12 Mbit/s) whose bulk
// endpoints take 32-byte packets, as WCH's documents give the chip.
void expect_full_speed() {
    CaseReport report("ch341a-full-speed-32-byte-packets");
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/usb/devices")) {
        if (first_line(entry.path() / "idVendor") != "1a86") continue;
        const std::string speed = first_line(entry.path() / "speed");
        report.expect(speed == "12", "speed " + speed);
        for (const auto& interface : std::filesystem::directory_iterator(entry.path())) {
            for (const char* endpoint : {"ep_82", "ep_02"}) {
                if (!std::filesystem::exists(interface.path() / endpoint)) continue;
                const std::string packet = first_line(interface.path() / endpoint / "wMaxPacketSize");
                report.expect(packet == "0020", std::string(endpoint) + " wMaxPacketSize " + packet);
                measure(std::string("ch341a.") + endpoint + ".wMaxPacketSize", packet);
            }
        }
        return;
    }
    report.expect(false, "no device 1a86 in /sys/bus/usb/devices");
}

int cases() {
    {
        Gadget gadget({"--chip", "24c02", "--image", "/tmp/c02.bin"});
        if (!CaseReport("cli-ch341a-enumerated")
                 .expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
            return 1;
        expect_full_speed();
        every_pass("cli-ch341a-24c02", port, "24c02", 256, {.erase = true, .measure = true});
        measure("cli-ch341a-24c02.packets", packets_said(gadget.stop()));
    }
    {
        // A whole 24C256 programmed on one gadget and read back on the next: each pass's
        // packets are those its gadget served.
        const std::string image = pattern(32768, 5);
        write_file(image_file, image);
        std::remove("/tmp/c256.bin");
        CaseReport report("cli-ch341a-24c256");
        {
            Gadget gadget({"--chip", "24c256", "--image", "/tmp/c256.bin"});
            if (!report.expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
                return 1;
            const Run program = cobaltine("program", port, "24c256", image_file);
            report.expect(program.status == 0, why("program", program));
            measure("cli-ch341a-24c256.program.ms", std::to_string(program.ms));
            measure("cli-ch341a-24c256.program.packets", packets_said(gadget.stop()));
        }
        Gadget gadget({"--chip", "24c256", "--image", "/tmp/c256.bin"});
        if (!report.expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
            return 1;
        std::remove(read_file);
        const Run read = cobaltine("read", port, "24c256", read_file);
        report.expect(read.status == 0, why("read", read));
        report.expect(contents(read_file) == image, "read: the file differs from the image");
        measure("cli-ch341a-24c256.read.ms", std::to_string(read.ms));
        measure("cli-ch341a-24c256.read.packets", packets_said(gadget.stop()));
    }
    {
        // The board pulled out halfway through a read: the run fails as a lost line, no file.
        Gadget gadget({"--chip", "24c256", "--end-after", "20"});
        CaseReport report("cli-ch341a-unplugged-mid-read");
        if (!report.expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said()))
            return 1;
        std::remove(read_file);
        const Run read = cobaltine("read", port, "24c256", read_file);
        report.expect(read.status == 4, why("read", read));
        report.expect(read.err.find("Device I/O error") != std::string::npos, "said: " + read.err);
        report.expect(contents(read_file).empty(), "a file was written");
    }
    {
        CaseReport report("cli-ch341a-none-found");
        const Run read = cobaltine("read", port, "24c02", read_file);
        report.expect(read.status == 4, why("read", read));
        report.expect(read.err.find("Device unavailable") != std::string::npos, "said: " + read.err);
    }
    return 0;
}

}  // namespace
}  // namespace cobaltine::vm

int main() { return cobaltine::vm::cases(); }
