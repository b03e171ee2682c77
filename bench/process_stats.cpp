#include "process_stats.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace cobaltine::bench {

namespace {

std::string read_proc(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after "key" in a "key: value" listing; 0 when absent.
std::int64_t field(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':') continue;
        return std::stoll(line.substr(key.size() + 1));
    }
    return 0;
}

}  // namespace

ProcessSample sample_process(pid_t pid) {
    ProcessSample s;
    {
        std::istringstream schedstat(read_proc(pid, "schedstat"));
        long long ns = 0;
        schedstat >> ns;
        s.on_cpu = std::chrono::nanoseconds(ns);
    }
    {
        // Fields 14 and 15 (utime, stime) follow the command name, which may hold spaces.
        const std::string stat = read_proc(pid, "stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string value;
        for (int fieldno = 3; fieldno <= 15 && rest >> value; ++fieldno)
            if (fieldno >= 14) s.cpu_ticks += std::stoll(value);
    }
    const std::string io = read_proc(pid, "io");
    s.read_calls = field(io, "syscr");
    s.write_calls = field(io, "syscw");
    s.bytes_read = field(io, "rchar");
    s.bytes_written = field(io, "wchar");
    const std::string status = read_proc(pid, "status");
    s.voluntary_switches = field(status, "voluntary_ctxt_switches");
    s.peak_rss_kb = field(status, "VmHWM");
    return s;
}

double ticks_to_seconds(std::int64_t ticks) {
    static const long per_second = ::sysconf(_SC_CLK_TCK);
    return static_cast<double>(ticks) / static_cast<double>(per_second);
}

}  // namespace cobaltine::bench
