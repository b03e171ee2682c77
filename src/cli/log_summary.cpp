#include "cli/log_summary.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli/chip_log.hpp"
#include "cli/exit_status.hpp"
#include "cli/job_report.hpp"

namespace cobaltine::cli {

namespace {

struct Counts {
    int passed = 0;
    int failed = 0;
};

struct Summary {
    Counts all;
    std::map<std::string, Counts> by_port;
    std::map<std::string, Counts> by_day;
    std::size_t skipped = 0;
};

Summary sum_up(const LogLines& lines) {
    Summary s;
    s.skipped = lines.skipped;
    for (const nlohmann::json& record : lines.records) {
        const bool passed = record["outcome"] == "passed";
        const std::string port = record["port"].is_string() ? record["port"].get<std::string>() : "?";
        const std::string time = record["time"].is_string() ? record["time"].get<std::string>() : "";
        for (Counts* counts : {&s.all, &s.by_port[port], &s.by_day[time.substr(0, time.find('T'))]})
            ++(passed ? counts->passed : counts->failed);
    }
    return s;
}

nlohmann::ordered_json counts_json(const Counts& c) { return {{"passed", c.passed}, {"failed", c.failed}}; }

nlohmann::ordered_json summary_json(const std::string& file, const Summary& s) {
    nlohmann::ordered_json object;
    object["command"] = "log";
    object["file"] = file;
    object["chips"] = s.all.passed + s.all.failed;
    object["passed"] = s.all.passed;
    object["failed"] = s.all.failed;
    object["lines_skipped"] = s.skipped;
    nlohmann::ordered_json ports = nlohmann::ordered_json::object();
    for (const auto& [port, counts] : s.by_port) ports[port] = counts_json(counts);
    object["by_port"] = ports;
    nlohmann::ordered_json days = nlohmann::ordered_json::object();
    for (const auto& [day, counts] : s.by_day) days[day] = counts_json(counts);
    object["by_day"] = days;
    return object;
}

void print_counts(std::ostream& out, const std::map<std::string, Counts>& rows) {
    std::size_t width = 0;
    for (const auto& [name, counts] : rows) width = std::max(width, name.size());
    for (const auto& [name, counts] : rows)
        out << "  " << name << std::string(width + 2 - name.size(), ' ') << counts.passed << " passed, "
            << counts.failed << " failed\n";
}

}  // namespace

int run_log_summary(const CliRequest& request, CliContext& context) {
    std::ifstream file(request.file, std::ios::binary);
    if (!file) {
        const std::string message = "cannot read " + request.file;
        context.err << "cobaltine: " << message << "\n";
        const int status = exit_status_for(FailureKind::file);
        if (request.json) context.out << failure_json("log", status, message).dump(2) << "\n";
        return status;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const Summary s = sum_up(read_chip_log(text.str()));
    if (request.json) {
        context.out << summary_json(request.file, s).dump(2) << "\n";
        return exit_done;
    }
    context.out << request.file << ": " << s.all.passed + s.all.failed << " chips, " << s.all.passed << " passed, "
                << s.all.failed << " failed";
    if (s.skipped > 0) context.out << " (" << s.skipped << (s.skipped == 1 ? " line" : " lines") << " skipped)";
    context.out << "\nby port:\n";
    print_counts(context.out, s.by_port);
    context.out << "by day:\n";
    print_counts(context.out, s.by_day);
    return exit_done;
}

}  // namespace cobaltine::cli
