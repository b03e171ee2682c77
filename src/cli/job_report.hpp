#pragma once
// What the command line prints when the work is over: for one port its outcome (and for
// verify the differences), for several a table with a line for each port; or, with --json,
// one object for scripts.
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/device_types.hpp"
#include "cli/backup_store.hpp"
#include "cli/cli_request.hpp"
#include "cli/hex_text.hpp"
#include "cli/job_result.hpp"
#include "cli/port_survey.hpp"

namespace cobaltine::cli {

// One line: "done", "write error at 0010h: read 00h, expected 5Ah", ...
std::string summary(const CliRequest& request, const JobResult& result);
// How the link carried the pass, to follow the outcome: "", ", over the plain commands from
// 0100h on (the fast link failed)", "; 0020h needed 2 retries".
std::string transport_text(const TransportReport& transport);

// What a maker's marking became: "M24C02 taken as 24C02, page 16".
std::string marking_text(const TypeMarking& marking, const DeviceTypeInfo& type);

void print_results(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type,
                   const std::vector<JobResult>& results);
nlohmann::ordered_json results_json(const CliRequest& request, const DeviceTypeInfo& type,
                                    const std::vector<JobResult>& results, int status);

// A run that ended before any port's work: what --json prints in place of the results.
nlohmann::ordered_json failure_json(std::string_view command, int status, const std::string& message);

// One line a backup: its path, size and whether its contents still have their SHA-256.
void print_backups(std::ostream& out, const std::vector<BackupEntry>& entries);
nlohmann::ordered_json backups_json(const std::string& folder, const std::vector<BackupEntry>& entries);

void print_findings(std::ostream& out, const std::vector<PortFinding>& findings);
nlohmann::ordered_json findings_json(const std::vector<PortFinding>& findings, int status);

}  // namespace cobaltine::cli
