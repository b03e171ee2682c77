#include "cli/job_report.hpp"

#include <algorithm>

#include "cli/exit_status.hpp"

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

nlohmann::ordered_json transport_json(const TransportReport& t, nlohmann::ordered_json& p) {
    nlohmann::ordered_json retried = nlohmann::ordered_json::array();
    for (const Retried& r : t.retried) retried.push_back({{"address", r.address}, {"retries", r.retries}});
    p["plain_from"] = optional_number(t.plain_from);
    p["retried"] = retried;
    return p;
}

std::string retry_count(int retries) { return std::to_string(retries) + (retries == 1 ? " retry" : " retries"); }

// "24C16 (2048 bytes)".
std::string type_text(const DeviceTypeInfo& type) {
    return std::string(type.name) + " (" + std::to_string(type.end_address + 1) + " bytes)";
}

std::string pad(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

}  // namespace

std::string transport_text(const TransportReport& t) {
    constexpr std::size_t listed = 3;  // more than this: the count and the first
    std::string text;
    if (t.plain_from)
        text += ", over the plain commands from " + address_text(*t.plain_from) + " on (the fast link failed)";
    if (t.retried.empty()) return text;
    if (t.retried.size() <= listed) {
        for (std::size_t i = 0; i < t.retried.size(); ++i)
            text += (i == 0 ? "; " : ", ") + address_text(t.retried[i].address) + " needed " +
                    retry_count(t.retried[i].retries);
    } else {
        text += "; " + std::to_string(t.retried.size()) + " addresses needed retries, the first " +
                address_text(t.retried.front().address) + " (" + retry_count(t.retried.front().retries) + ")";
    }
    return text;
}

namespace {

std::string outcome(const CliRequest& request, const JobResult& r) {
    if (r.stopped)
        return "stopped at " + address_text(r.stopped_at.value_or(0)) + " (Ctrl+C), " +
               std::to_string(r.addresses_done) + " of " + std::to_string(r.total) + " addresses done";
    switch (request.command) {
    case Subcommand::read:
        if (r.missing > 0)
            return "read error: " + std::to_string(r.missing) + " addresses gave no answer, the first " +
                   address_text(r.first_missing.value_or(0));
        return "done";
    case Subcommand::program:
    case Subcommand::erase: return r.write_failure ? "write error at " + check_text(*r.write_failure) : "done";
    case Subcommand::verify:
        if (r.differences.empty()) return "done, no difference";
        return std::to_string(r.differences.size()) + (r.differences.size() == 1 ? " difference" : " differences") +
               ", the first at " + address_text(r.differences.front().address);
    case Subcommand::blank:
        if (!r.first_not_blank) return "blank";
        return "not blank: " + address_text(*r.first_not_blank) +
               (r.not_blank_answer < 0 ? " gave no answer" : " reads " + byte_text(r.not_blank_answer));
    case Subcommand::info: return "firmware \"" + r.firmware + "\"";
    case Subcommand::dump:
    case Subcommand::ports: break;
    }
    return "done";
}

}  // namespace

std::string summary(const CliRequest& request, const JobResult& r) {
    if (!r.problem.empty()) return r.problem;
    if (r.stopped) return outcome(request, r);
    return outcome(request, r) + transport_text(r.transport);
}

void print_results(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type,
                   const std::vector<JobResult>& results) {
    if (results.size() == 1) {
        const JobResult& r = results.front();
        if (request.command == Subcommand::info && r.problem.empty()) {
            out << "Firmware: " << r.firmware << "\nType: " << type_text(type)
                << "\nFast link: " << (r.box_speaks_fast_link ? "yes" : "no") << "\n";
            return;
        }
        if (!r.problem.empty() || (request.command == Subcommand::dump && r.status == exit_done)) return;
        out << r.port << ": " << summary(request, r) << "\n";
        if (request.command == Subcommand::verify && !r.differences.empty()) {
            const std::size_t shown =
                request.all ? r.differences.size() : std::min(r.differences.size(), differences_shown);
            for (std::size_t i = 0; i < shown; ++i) out << "  " << check_text(r.differences[i]) << "\n";
            if (shown < r.differences.size())
                out << "  ... " << r.differences.size() - shown << " more (--all lists every one)\n";
        }
        return;
    }
    std::size_t width = 4;
    for (const JobResult& r : results) width = std::max(width, r.port.size());
    out << pad("PORT", width + 2) << "STATUS  RESULT\n";
    for (const JobResult& r : results)
        out << pad(r.port, width + 2) << pad(std::to_string(r.status), 8) << summary(request, r) << "\n";
}

nlohmann::ordered_json results_json(const CliRequest& request, const DeviceTypeInfo& type,
                                    const std::vector<JobResult>& results, int status) {
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const JobResult& r : results) {
        nlohmann::ordered_json p = {{"port", r.port},
                                    {"status", r.status},
                                    {"result", summary(request, r)},
                                    {"addresses_done", r.addresses_done},
                                    {"stopped_at", optional_number(r.stopped_at)}};
        switch (request.command) {
        case Subcommand::read:
            p["missing"] = r.missing;
            p["first_missing"] = optional_number(r.first_missing);
            break;
        case Subcommand::program:
        case Subcommand::erase:
            p["write_error"] = r.write_failure ? check_json(*r.write_failure) : nlohmann::ordered_json(nullptr);
            break;
        case Subcommand::verify: {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const CheckFailure& d : r.differences) list.push_back(check_json(d));
            p["differences"] = r.differences.size();
            p["difference_list"] = list;
            break;
        }
        case Subcommand::blank:
            p["blank"] = r.problem.empty() && !r.stopped && !r.first_not_blank;
            p["first_not_blank"] = optional_number(r.first_not_blank);
            p["answer"] = r.first_not_blank && r.not_blank_answer >= 0 ? nlohmann::ordered_json(r.not_blank_answer)
                                                                       : nlohmann::ordered_json(nullptr);
            break;
        case Subcommand::info:
            p["firmware"] = r.firmware;
            p["fast_link"] = r.box_speaks_fast_link;
            break;
        case Subcommand::dump:
        case Subcommand::ports: break;
        }
        if (!r.link.empty()) {
            p["link"] = r.link;
            transport_json(r.transport, p);
        }
        if (!r.problem.empty()) p["problem"] = r.problem;
        ports.push_back(p);
    }
    nlohmann::ordered_json object = {{"command", std::string(info_of(request.command).name)},
                                     {"type", std::string(type.name)},
                                     {"size", type.end_address + 1},
                                     {"status", status},
                                     {"ports", ports}};
    if (info_of(request.command).takes_file) {
        object["file"] = request.file;
        object["format"] = std::string(formats::format_name(request.format));
    }
    return object;
}

nlohmann::ordered_json failure_json(std::string_view command, int status, const std::string& message) {
    return {
        {"command", command.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(std::string(command))},
        {"status", status},
        {"message", message}};
}

void print_findings(std::ostream& out, const std::vector<PortFinding>& findings) {
    std::size_t port_width = 4;
    std::size_t mapping_width = 7;
    for (const PortFinding& f : findings) {
        port_width = std::max(port_width, f.port.size());
        mapping_width = std::max(mapping_width, std::max<std::size_t>(f.mapping.size(), 4));
    }
    out << pad("PORT", port_width + 2) << pad("MAPPING", mapping_width + 2) << "FOUND\n";
    for (const PortFinding& f : findings)
        out << pad(f.port, port_width + 2) << pad(f.mapping.empty() ? "none" : f.mapping, mapping_width + 2)
            << finding_text(f) << "\n";
}

nlohmann::ordered_json findings_json(const std::vector<PortFinding>& findings, int status) {
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const PortFinding& f : findings) {
        nlohmann::ordered_json p = {{"port", f.port}, {"mapping", f.mapping}, {"found", found_name(f.found)}};
        if (f.found == Found::box) {
            p["firmware"] = f.firmware;
            p["fast_link"] = f.fast_link;
        }
        if (!f.detail.empty()) p["detail"] = f.detail;
        ports.push_back(p);
    }
    return {{"command", "ports"}, {"status", status}, {"ports", ports}};
}

}  // namespace cobaltine::cli
