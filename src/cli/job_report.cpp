#include "cli/job_report.hpp"

#include <algorithm>

#include "cli/exit_status.hpp"
#include "cli/subcommand.hpp"
#include "cli/subcommand_reports.hpp"

namespace cobaltine::cli {

namespace {

nlohmann::ordered_json optional_number(const std::optional<int>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json transport_json(const TransportReport& t, nlohmann::ordered_json& p) {
    nlohmann::ordered_json retried = nlohmann::ordered_json::array();
    for (const Retried& r : t.retried) retried.push_back({{"address", r.address}, {"retries", r.retries}});
    p["plain_from"] = optional_number(t.plain_from);
    p["retried"] = retried;
    p["slowed_from"] = optional_number(t.slowed_from);
    p["transfers_retried"] = t.transfers_retried;
    return p;
}

nlohmann::ordered_json contents_json(const std::optional<Contents>& contents) {
    if (!contents) return nullptr;
    nlohmann::ordered_json checksums = nlohmann::ordered_json::array();
    for (const ContentsChecksum& c : contents->checksums)
        checksums.push_back({{"name", c.name}, {"stored", c.stored}, {"computed", c.computed}, {"right", c.right()}});
    return {{"kind", std::string(contents_kind_name(contents->kind))},
            {"detail", contents->detail},
            {"right", contents->right()},
            {"checksums", checksums}};
}

std::string retry_count(int retries) { return std::to_string(retries) + (retries == 1 ? " retry" : " retries"); }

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
    if (t.slowed_from)
        text += ", at 100 kHz from " + address_text(*t.slowed_from) + " on (two reads at 750 kHz differed)";
    if (t.transfers_retried > 0)
        text += ", " + std::to_string(t.transfers_retried) +
                (t.transfers_retried == 1 ? " bus transfer" : " bus transfers") + " retried after an adapter error";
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

std::string summary(const CliRequest& request, const JobResult& r) {
    if (!r.problem.empty()) return r.problem;
    if (r.stopped)
        return "stopped at " + address_text(r.stopped_at.value_or(0)) + " (Ctrl+C), " +
               std::to_string(r.addresses_done) + " of " + std::to_string(r.total) + " addresses done";
    const SubcommandRow& row = row_of(request.command);
    // The failed address's tries are the failure's ("after 3 tries"), not a repeat that took.
    TransportReport transport = r.transport;
    if (r.write_failure)
        std::erase_if(transport.retried, [&r](const Retried& x) { return x.address == r.write_failure->address; });
    return (row.outcome ? row.outcome(r) : std::string("done")) + transport_text(transport);
}

namespace {

// What each port's pass leaves to know beside its outcome.
void print_checksums(std::ostream& out, const std::vector<JobResult>& results) {
    for (const JobResult& r : results) {
        if (!r.backup.empty()) out << r.port << ": the old contents are kept in " << r.backup << "\n";
        if (r.checksums) out << r.port << ": " << checksums_text(*r.checksums) << "\n";
        if (r.contents) out << r.port << ": holds " << contents_text(*r.contents) << "\n";
    }
}

}  // namespace

void print_results(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type,
                   const std::vector<JobResult>& results) {
    if (results.size() == 1) {
        const JobResult& r = results.front();
        if (!r.problem.empty()) return;  // standard error has told it
        const SubcommandRow& row = row_of(request.command);
        (row.print ? row.print : print_outcome)(out, request, type, r);
        print_checksums(out, results);
        return;
    }
    std::size_t width = 4;
    for (const JobResult& r : results) width = std::max(width, r.port.size());
    out << pad("PORT", width + 2) << "STATUS  RESULT\n";
    for (const JobResult& r : results)
        out << pad(r.port, width + 2) << pad(std::to_string(r.status), 8) << summary(request, r) << "\n";
    print_checksums(out, results);
}

std::string marking_text(const TypeMarking& marking, const DeviceTypeInfo& type) {
    return marking.text + " taken as " + std::string(type.name) + ", page " + std::to_string(marking.page);
}

namespace {

// What the type check saw against the type, or could not tell; nothing when it saw nothing.
void type_check_json(const JobResult& r, nlohmann::ordered_json& p) {
    if (!r.type_check.empty()) p["type_check"] = r.type_check;
    if (!r.type_check_untold.empty()) p["type_check"] = r.type_check_untold;
}

}  // namespace

nlohmann::ordered_json results_json(const CliRequest& request, const DeviceTypeInfo& type,
                                    const std::vector<JobResult>& results, int status) {
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const JobResult& r : results) {
        nlohmann::ordered_json p = {{"port", r.port},
                                    {"status", r.status},
                                    {"result", summary(request, r)},
                                    {"addresses_done", r.addresses_done},
                                    {"stopped_at", optional_number(r.stopped_at)}};
        if (const auto own_fields = row_of(request.command).json) own_fields(r, p);
        if (row_of(request.command).keeps_backup)
            p["backup"] = r.backup.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.backup);
        if (row_of(request.command).tells_contents) p["contents"] = contents_json(r.contents);
        if (row_of(request.command).gives_checksums) {
            p["crc32"] = r.checksums ? nlohmann::ordered_json(r.checksums->crc32) : nlohmann::ordered_json(nullptr);
            p["sha256"] = r.checksums ? nlohmann::ordered_json(r.checksums->sha256) : nlohmann::ordered_json(nullptr);
        }
        if (!r.link.empty()) {
            p["link"] = r.link;
            transport_json(r.transport, p);
        }
        if (!r.problem.empty()) p["problem"] = r.problem;
        type_check_json(r, p);
        ports.push_back(p);
    }
    const SubcommandRow& row = row_of(request.command);
    nlohmann::ordered_json object = {{"command", std::string(row.name)}, {"type", std::string(type.name)}};
    if (request.marking) {
        object["marking"] = request.marking->text;
        object["page"] = request.marking->page;
    }
    object["size"] = type.end_address + 1;
    object["status"] = status;
    object["ports"] = ports;
    if (row.file != FileUse::none) {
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

void print_backups(std::ostream& out, const std::vector<BackupEntry>& entries) {
    for (const BackupEntry& e : entries)
        out << e.path << "  " << e.size << " bytes  " << (e.intact ? "intact" : "damaged: not its SHA-256") << "\n";
}

nlohmann::ordered_json backups_json(const std::string& folder, const std::vector<BackupEntry>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BackupEntry& e : entries)
        list.push_back({{"file", e.path}, {"size", e.size}, {"sha256", e.sha256}, {"intact", e.intact}});
    return {{"command", "backups"}, {"status", 0}, {"folder", folder}, {"backups", list}};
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
        if (f.found == Found::direct_adapter) p["name"] = f.firmware;
        if (!f.detail.empty()) p["detail"] = f.detail;
        ports.push_back(p);
    }
    return {{"command", "ports"}, {"status", status}, {"ports", ports}};
}

}  // namespace cobaltine::cli
