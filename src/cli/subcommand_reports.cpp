#include "cli/subcommand_reports.hpp"

#include <algorithm>

#include "cli/exit_status.hpp"
#include "cli/fault_words.hpp"
#include "cli/hex_text.hpp"
#include "cli/job_report.hpp"

namespace cobaltine::cli {

namespace {

nlohmann::ordered_json optional_number(const std::optional<int>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json check_json(const CheckFailure& f) {
    return {{"address", f.address},
            {"read", f.last_answer < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(f.last_answer)},
            {"expected", f.expected}};
}

std::string check_text(const CheckFailure& f) {
    return address_text(f.address) + ": read " + byte_text(f.last_answer) + ", expected " + byte_text(f.expected);
}

// "24C16 (2048 bytes)".
std::string type_text(const DeviceTypeInfo& type) {
    return std::string(type.name) + " (" + std::to_string(type.end_address + 1) + " bytes)";
}

// How often the failed address was tried, when more than once: " after 3 tries".
std::string tries_text(const JobResult& r) {
    const auto& retried = r.transport.retried;
    const auto at = std::find_if(retried.begin(), retried.end(),
                                 [&r](const Retried& x) { return x.address == r.write_failure->address; });
    return at == retried.end() ? std::string() : " after " + std::to_string(at->retries + 1) + " tries";
}

}  // namespace

std::string done_outcome(const JobResult&) { return "done"; }

std::string read_outcome(const JobResult& r) {
    if (r.missing == 0) return "done";
    return "read error: " + std::to_string(r.missing) + " addresses gave no answer, the first " +
           address_text(r.first_missing.value_or(0));
}

std::string write_outcome(const JobResult& r) {
    if (r.write_failure) {
        const auto words = write_fault_words(*r.write_failure, r.transport);
        return "write error at " + check_text(*r.write_failure) + tries_text(r) +
               (words ? "; " + *words : std::string());
    }
    if (!r.pages.read_first) return "done";
    return "done; " + std::to_string(r.pages.written) + " of " + std::to_string(r.pages.written + r.pages.held) +
           " pages written, " + std::to_string(r.pages.held) + " already held the image";
}

std::string verify_outcome(const JobResult& r) {
    if (r.sha256_differs) return "the SHA-256 differs";
    if (r.missing > 0) return read_outcome(r);
    if (r.differences.empty()) return "done, no difference";
    return std::to_string(r.differences.size()) + (r.differences.size() == 1 ? " difference" : " differences") +
           ", the first at " + address_text(r.differences.front().address);
}

std::string blank_outcome(const JobResult& r) {
    if (!r.first_not_blank) return "blank";
    return "not blank: " + address_text(*r.first_not_blank) +
           (r.not_blank_answer < 0 ? " gave no answer" : " reads " + byte_text(r.not_blank_answer));
}

std::string info_outcome(const JobResult& r) { return "firmware \"" + r.firmware + "\""; }

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json warning_json(const JobResult& r) {
    return optional_text(r.warning.empty() ? std::nullopt : std::optional<std::string>(r.warning));
}

void read_json(const JobResult& r, nlohmann::ordered_json& p) {
    p["missing"] = r.missing;
    p["first_missing"] = optional_number(r.first_missing);
    p["warning"] = warning_json(r);
}

void write_json(const JobResult& r, nlohmann::ordered_json& p) {
    p["write_error"] = r.write_failure ? check_json(*r.write_failure) : nlohmann::ordered_json(nullptr);
    p["pages_written"] = r.pages.written;
    p["pages_skipped"] = r.pages.held;
    p["hint"] = optional_text(r.write_failure ? write_fault_words(*r.write_failure, r.transport) : std::nullopt);
}

void verify_json(const JobResult& r, nlohmann::ordered_json& p) {
    p["sha256_differs"] = r.sha256_differs;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const CheckFailure& d : r.differences) list.push_back(check_json(d));
    p["differences"] = r.differences.size();
    p["difference_list"] = list;
    p["warning"] = warning_json(r);
}

void blank_json(const JobResult& r, nlohmann::ordered_json& p) {
    p["blank"] = r.problem.empty() && !r.stopped && !r.first_not_blank;
    p["first_not_blank"] = optional_number(r.first_not_blank);
    p["answer"] = r.first_not_blank && r.not_blank_answer >= 0 ? nlohmann::ordered_json(r.not_blank_answer)
                                                               : nlohmann::ordered_json(nullptr);
}

void info_json(const JobResult& r, nlohmann::ordered_json& p) {
    p["firmware"] = r.firmware;
    p["fast_link"] = r.box_speaks_fast_link;
}

void dump_json(const JobResult& r, nlohmann::ordered_json& p) { p["lines"] = r.dump_lines; }

void print_outcome(std::ostream& out, const CliRequest& request, const DeviceTypeInfo&, const JobResult& r) {
    out << r.port << ": " << summary(request, r) << "\n";
}

void print_verify(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type, const JobResult& r) {
    print_outcome(out, request, type, r);
    const std::size_t shown = request.all ? r.differences.size() : std::min(r.differences.size(), differences_shown);
    for (std::size_t i = 0; i < shown; ++i) out << "  " << check_text(r.differences[i]) << "\n";
    if (shown < r.differences.size())
        out << "  ... " << r.differences.size() - shown << " more (--all lists every one)\n";
}

void print_info(std::ostream& out, const CliRequest&, const DeviceTypeInfo& type, const JobResult& r) {
    out << "Firmware: " << r.firmware << "\nType: " << type_text(type)
        << "\nFast link: " << (r.box_speaks_fast_link ? "yes" : "no") << "\n";
}

void print_dump(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type, const JobResult& r) {
    if (r.status != exit_done) print_outcome(out, request, type, r);
}

}  // namespace cobaltine::cli
