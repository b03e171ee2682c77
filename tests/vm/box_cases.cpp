// cobaltine-box --i2c on a real kernel's adapter, in the VM: the open box served on a
// pseudo-terminal with the chip on /dev/i2c-N, and the real program reading, programming and
// verifying it through the box over the fast link, then over the plain commands (fast=off)
// for the times beside it.
//   vm-box-cases stub       i2c-stub (SMBus only): a 24C08
//   vm-box-cases mcp2221    hid-mcp2221 over uhid: a 24C02, and a 24C256 on the fast link
//   vm-box-cases mcp2221-measure   the 24C256 on the plain commands too
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "adapter_wait.hpp"
#include "case_report.hpp"
#include "device_control.hpp"
#include "program_run.hpp"

namespace cobaltine::vm {
namespace {

// cobaltine-box --i2c DEVICE as a child, known by the terminal path it prints first; ended
// with SIGTERM and waited for.
class ServedBox {
public:
    explicit ServedBox(const std::string& device) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execlp("cobaltine-box", "cobaltine-box", "--i2c", device.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line, or nothing when the box ends first: the read blocks until either.
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
        ::close(out[0]);
    }
    ~ServedBox() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ServedBox(const ServedBox&) = delete;
    ServedBox& operator=(const ServedBox&) = delete;
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

// What a case does over the plain commands after the fast link.
enum class Plain { nothing, read, program_and_read };

// Program, verify and read the whole chip through the box over the fast link, then (program
// and) read it over the plain commands; the times of both. A plain "W" waits for a page
// write's poll on the adapter, which under TCG on a busy machine can take longer than the
// program waits for an answer; a plain "R" is one transfer.
void fast_and_plain(const std::string& case_name, const std::string& device, const std::string& type, std::size_t size,
                    Plain plain) {
    CaseReport report(case_name);
    ServedBox box(device);
    if (!report.expect(box.path().starts_with("/dev/pts/"), "cobaltine-box did not come up: " + box.path())) return;
    const std::string image = pattern(size, static_cast<unsigned>(size) + 7);
    write_file(image_file, image);
    const Run program = cobaltine("program", box.path(), type, image_file);
    report.expect(program.status == 0, why("program", program));
    const Run verify = cobaltine("verify --json", box.path(), type, image_file);
    report.expect(verify.status == 0, why("verify", verify));
    report.expect(verify.out.find("\"link\": \"fast\"") != std::string::npos,
                  "verify: not on the fast link: " + verify.out);
    std::remove(read_file);
    const Run read = cobaltine("read --json", box.path(), type, read_file);
    report.expect(read.status == 0, why("read", read));
    report.expect(read.out.find("\"link\": \"fast\"") != std::string::npos, "read: not on the fast link: " + read.out);
    report.expect(contents(read_file) == image, "read: the file differs from the image");
    measure(case_name + ".fast.program.ms", std::to_string(program.ms));
    measure(case_name + ".fast.read.ms", std::to_string(read.ms));
    if (plain == Plain::nothing) return;
    const std::string plain_port = box.path() + ",fast=off";
    std::string expected = image;
    if (plain == Plain::program_and_read) {
        expected = pattern(size, static_cast<unsigned>(size) + 11);
        write_file(image_file, expected);
        const Run plain_program = cobaltine("program", plain_port, type, image_file);
        report.expect(plain_program.status == 0, why("plain program", plain_program));
        measure(case_name + ".plain.program.ms", std::to_string(plain_program.ms));
    }
    std::remove(read_file);
    const Run plain_read = cobaltine("read --json", plain_port, type, read_file);
    report.expect(plain_read.status == 0, why("plain read", plain_read));
    report.expect(plain_read.out.find("\"link\": \"plain\"") != std::string::npos,
                  "plain read: not on the plain commands: " + plain_read.out);
    report.expect(contents(read_file) == expected, "plain read: the file differs from the image");
    measure(case_name + ".plain.read.ms", std::to_string(plain_read.ms));
}

int stub_cases() {
    const std::string path = adapter_named("SMBus stub driver", std::chrono::seconds(5));
    if (!CaseReport("box-stub-adapter-found").expect(!path.empty(), "no adapter named \"SMBus stub driver\"")) return 1;
    fast_and_plain("box-stub-24c08", path, "24c08", 1024, Plain::program_and_read);
    return 0;
}

// measure_large: the plain commands on the 24C256 too, which take a quarter of an hour
// under TCG; by hand only (a group of its own), never in the test run.
int mcp2221_cases(bool measure_large) {
    const std::string path = adapter_named("MCP2221 usb-i2c bridge", std::chrono::seconds(60));
    if (!CaseReport("box-mcp2221-adapter-found").expect(!path.empty(), "no adapter named \"MCP2221 usb-i2c bridge\""))
        return 1;
    DeviceControl control;
    {
        // Until the driver's probe is over its transfers time out, longer than a frame's
        // reply may take.
        CaseReport report("box-mcp2221-ready");
        SteadyClock clock;
        auto opened = linux_i2c::LinuxI2cBus::open(path);
        if (!report.expect(opened.bus != nullptr, opened.problem)) return 1;
        control.command("chip 24C02");
        if (!report.expect(first_transfer_through(*opened.bus, clock, std::chrono::seconds(40)),
                           "no transfer got through: " + opened.bus->last_error()))
            return 1;
    }
    if (!measure_large) {
        control.command("chip 24C02");
        fast_and_plain("box-mcp2221-24c02", path, "24c02", 256, Plain::read);
    }
    control.command("chip 24C256");
    fast_and_plain("box-mcp2221-24c256", path, "24c256", 32768,
                   measure_large ? Plain::program_and_read : Plain::nothing);
    return 0;
}

}  // namespace
}  // namespace cobaltine::vm

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "stub") return cobaltine::vm::stub_cases();
    if (what == "mcp2221") return cobaltine::vm::mcp2221_cases(false);
    if (what == "mcp2221-measure") return cobaltine::vm::mcp2221_cases(true);
    std::fprintf(stderr, "usage: vm-box-cases stub|mcp2221|mcp2221-measure\n");
    return 2;
}
