#pragma once
// The real program as the VM's cases run it: one subcommand at a time through the shell,
// timed on the wall clock, its errors kept; and the round of every pass on a whole chip.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_report.hpp"

namespace cobaltine::vm {

inline constexpr const char* image_file = "/tmp/image.bin";
inline constexpr const char* read_file = "/tmp/read.bin";
inline constexpr const char* errors_file = "/tmp/cobaltine.err";
inline constexpr const char* output_file = "/tmp/cobaltine.out";

struct Run {
    int status = -1;
    long long ms = 0;
    std::string out;
    std::string err;
};

inline std::string contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const char* path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 29 + (i >> 8) + seed) & 0xFF);
    return bytes;
}

// One subcommand of the real program on one port or a gang of them, timed on the wall
// clock; its errors kept.
inline Run cobaltine(const std::string& command, const std::vector<std::string>& ports, const std::string& type,
                     const char* file) {
    std::string line = "COBALTINE_COM1=none COBALTINE_COM2=none cobaltine " + command + " -q";
    for (const std::string& port : ports) line += " -p " + port;
    if (!type.empty()) line += " -t " + type;  // ports takes none
    if (file != nullptr) line += std::string(" ") + file;
    line += std::string(" >") + output_file + " 2>" + errors_file;
    const auto started = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    Run run;
    run.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contents(output_file);
    run.err = contents(errors_file);
    if (!run.err.empty() && run.err.back() == '\n') run.err.pop_back();
    return run;
}

inline Run cobaltine(const std::string& command, const std::string& port, const std::string& type, const char* file) {
    return cobaltine(command, std::vector<std::string>{port}, type, file);
}

inline std::string why(const char* step, const Run& run) {
    return std::string(step) + ": status " + std::to_string(run.status) + " " + run.out + run.err;
}

// What a round of passes does beyond program, verify and read.
struct RoundSteps {
    bool erase = true;     // on a large chip a second program's time; smaller types erase on the same code
    bool measure = false;  // the wall time of program and read
};

// Program, verify, read back and erase the whole chip through the port.
inline void every_pass(const std::string& case_name, const std::string& port, const std::string& type, std::size_t size,
                       RoundSteps steps = {}) {
    CaseReport report(case_name);
    const std::string image = pattern(size, static_cast<unsigned>(size));
    write_file(image_file, image);
    const Run program = cobaltine("program", port, type, image_file);
    report.expect(program.status == 0, why("program", program));
    const Run verify = cobaltine("verify", port, type, image_file);
    report.expect(verify.status == 0, why("verify", verify));
    std::remove(read_file);
    const Run read = cobaltine("read", port, type, read_file);
    report.expect(read.status == 0, why("read", read));
    report.expect(contents(read_file) == image, "read: the file differs from the image");
    if (steps.erase) {
        const Run erase = cobaltine("erase", port, type, nullptr);
        report.expect(erase.status == 0, why("erase", erase));
        const Run blank = cobaltine("blank", port, type, nullptr);
        report.expect(blank.status == 0, why("blank after erase", blank));
    }
    if (steps.measure) {
        measure(case_name + ".program.ms", std::to_string(program.ms));
        measure(case_name + ".read.ms", std::to_string(read.ms));
    }
}

}  // namespace cobaltine::vm
