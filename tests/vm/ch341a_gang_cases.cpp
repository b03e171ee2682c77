// The real program's gang on two CH341As in the VM: dummy_hcd with two controllers, each
// carrying a ch341a-gadget of its own through configfs and FunctionFS, so the host sees two
// 1a86:5512 on two buses. cobaltine lists them by their places and works on both at once.
//   vm-ch341a-gang-cases
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_report.hpp"
#include "ch341a_gadget_child.hpp"
#include "program_run.hpp"

namespace cobaltine::vm {
namespace {

constexpr const char* type = "24c256";
constexpr std::size_t size = 32768;

// dummy_hcd pairs each controller dummy_udc.N with a host controller dummy_hcd.N.
struct Socket {
    const char* gadget;  // its name in configfs
    const char* udc;
    const char* host;
    const char* image;
};
const Socket sockets[] = {{"ch341a0", "dummy_udc.0", "dummy_hcd.0", "/tmp/gang0.bin"},
                          {"ch341a1", "dummy_udc.1", "dummy_hcd.1", "/tmp/gang1.bin"}};

std::unique_ptr<Gadget> plug(const Socket& socket, const std::string& chip) {
    return std::make_unique<Gadget>(std::vector<std::string>{"--gadget", socket.gadget, "--udc", socket.udc, "--chip",
                                                             chip, "--image", socket.image});
}

bool configured(CaseReport& report, Gadget& gadget) {
    return report.expect(gadget.wait_for("configured", enumeration_limit), "the gadget said: " + gadget.said());
}

// The CH341A ports `cobaltine ports` lists: the first word of each line that names one.
std::vector<std::string> listed_ch341a(const std::string& out) {
    std::vector<std::string> ports;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ch341a:", 0) != 0 || line.find("CH341A") == std::string::npos) continue;
        ports.push_back(line.substr(0, line.find(' ')));
    }
    return ports;
}

// The listed port whose device hangs below the socket's host controller in sysfs, or "".
std::string port_of(const Socket& socket, const std::vector<std::string>& ports) {
    for (const std::string& port : ports) {
        const std::string place = port.substr(port.find(':') + 1);
        char* device = realpath(("/sys/bus/usb/devices/" + place).c_str(), nullptr);
        if (device == nullptr) continue;
        const bool below = std::string(device).find(std::string("/") + socket.host + "/") != std::string::npos;
        std::free(device);
        if (below) return port;
    }
    return {};
}

// The gang's result table: the status column of the row of that port, or "" without one.
std::string row_status(const std::string& out, const std::string& port) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        std::string status;
        if (words >> first >> status && first == port) return status;
    }
    return {};
}

std::string ratio(long long part, long long whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

// Both gadgets found, and the port of each socket from the listing; empty when not.
std::vector<std::string> found_ports(std::unique_ptr<Gadget> (&gadgets)[2]) {
    {
        CaseReport report("cli-ch341a-gang-enumerated");
        if (!configured(report, *gadgets[0]) || !configured(report, *gadgets[1])) return {};
    }
    CaseReport report("cli-ch341a-gang-ports");
    // Both listed by their places; the port of each socket found from its place.
    const Run listing = cobaltine("ports", std::vector<std::string>{}, "", nullptr);
    const auto listed = listed_ch341a(listing.out);
    std::vector<std::string> ports;
    for (const Socket& socket : sockets) ports.push_back(port_of(socket, listed));
    const bool found = listed.size() == 2 && !ports[0].empty() && !ports[1].empty() && ports[0] != ports[1];
    if (!report.expect(found, "listed: " + listing.out)) return {};
    return ports;
}

// One program alone on the first socket, then the gang's on both: the same work each, a
// whole blank 24C256 written, so the two times tell what the second board costs.
void program_one_then_both(const std::vector<std::string>& ports) {
    long long one_ms = 0;
    {
        CaseReport report("cli-ch341a-gang-one");
        write_file(image_file, pattern(size, 3));
        const Run program = cobaltine("program", ports[0], type, image_file);
        report.expect(program.status == 0, why("program", program));
        one_ms = program.ms;
        measure("cli-ch341a-gang.one.program.ms", std::to_string(one_ms));
    }
    CaseReport report("cli-ch341a-gang-program");
    const std::string image = pattern(size, 11);
    write_file(image_file, image);
    const Run program = cobaltine("program", ports, type, image_file);
    report.expect(program.status == 0, why("program", program));
    const Run verify = cobaltine("verify", ports, type, image_file);
    report.expect(verify.status == 0, why("verify", verify));
    for (const std::string& port : ports) {
        std::remove(read_file);
        const Run read = cobaltine("read", port, type, read_file);
        report.expect(read.status == 0, why("read", read));
        report.expect(contents(read_file) == image, "read on " + port + ": the file differs from the image");
    }
    measure("cli-ch341a-gang.two.program.ms", std::to_string(program.ms));
    measure("cli-ch341a-gang.two-vs-one", ratio(program.ms, one_ms));
}

// The second socket's chip exchanged: the gang fails there only, with the status the gang
// gives (the worst, 1: the device failed), and its table says which and why.
void one_socket_fails(std::unique_ptr<Gadget>& second, const std::vector<std::string>& ports) {
    struct Exchange {
        const char* name;
        const char* chip;
        const char* says;  // in the failing row
    };
    const Exchange exchanges[] = {
        {"cli-ch341a-gang-empty-socket", "none", "no chip answers"},
        // A 24C02 takes the second address byte as data: the first byte reads back wrong.
        {"cli-ch341a-gang-differing-chip", "24c02", "write error at 0000h"},
    };
    for (const Exchange& exchange : exchanges) {
        CaseReport report(exchange.name);
        second->stop();
        std::remove(sockets[1].image);
        second = plug(sockets[1], exchange.chip);
        if (!configured(report, *second)) continue;
        write_file(image_file, pattern(size, 17));
        const Run program = cobaltine("program", ports, type, image_file);
        report.expect(program.status == 1, why("program", program));
        report.expect(row_status(program.out, ports[0]) == "0", "the first row: " + program.out);
        report.expect(row_status(program.out, ports[1]) == "1", "the second row: " + program.out);
        const std::string row = program.out.substr(std::min(program.out.find(ports[1] + " "), program.out.size()));
        report.expect(row.find(exchange.says) != std::string::npos, "the second row: " + program.out);
    }
}

int cases() {
    std::unique_ptr<Gadget> gadgets[] = {plug(sockets[0], type), plug(sockets[1], type)};
    const auto ports = found_ports(gadgets);
    if (ports.empty()) return 1;
    program_one_then_both(ports);
    one_socket_fails(gadgets[1], ports);
    for (auto& gadget : gadgets) gadget->stop();
    return 0;
}

}  // namespace
}  // namespace cobaltine::vm

int main() { return cobaltine::vm::cases(); }
