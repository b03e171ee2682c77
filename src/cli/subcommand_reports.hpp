#pragma once
// The subcommands' own parts of the report: the outcome in one line, the JSON fields of a
// port, and the text reports that are more than "PORT: outcome".
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/device_types.hpp"
#include "cli/cli_request.hpp"
#include "cli/job_result.hpp"

namespace cobaltine::cli {

inline constexpr std::size_t differences_shown = 20;

std::string done_outcome(const JobResult& result);
std::string read_outcome(const JobResult& result);
std::string write_outcome(const JobResult& result);  // program, erase
std::string verify_outcome(const JobResult& result);
std::string blank_outcome(const JobResult& result);
std::string info_outcome(const JobResult& result);

void read_json(const JobResult& result, nlohmann::ordered_json& port);
void write_json(const JobResult& result, nlohmann::ordered_json& port);
void verify_json(const JobResult& result, nlohmann::ordered_json& port);
void blank_json(const JobResult& result, nlohmann::ordered_json& port);
void info_json(const JobResult& result, nlohmann::ordered_json& port);
void dump_json(const JobResult& result, nlohmann::ordered_json& port);  // the lines, when they were kept

// "PORT: outcome", the common text report of a single port.
void print_outcome(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type, const JobResult& result);
// The outcome, then the differences (the first 20, or every one with --all).
void print_verify(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type, const JobResult& result);
// The firmware, the type and whether the box speaks the fast link.
void print_info(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type, const JobResult& result);
// The lines were the report; only a dump that failed says more.
void print_dump(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type, const JobResult& result);

}  // namespace cobaltine::cli
