#pragma once
// The subcommands as rows: each carries what it takes on the command line, its pass on the
// device, its outcome in one line, its own JSON fields and, where it has one, its own text
// report. The parser, the help, the run and the reports all read the rows.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/device_types.hpp"
#include "cli/cli_request.hpp"
#include "cli/job_result.hpp"

namespace cobaltine::cli {

struct PassRun;

enum class FileUse {
    none,
    image_in,   // read and decoded before a port is touched
    image_out,  // written once every port is done, and only if every byte came
};

// Whether a pass first checks that the chip answers like the type given, and what a chip that
// answers otherwise does: a warning, or the pass stopped before it writes.
enum class TypeCheckUse { none, warns, stops };

struct SubcommandRow {
    Subcommand command;
    std::string_view name;
    std::string_view summary;  // the help's one line
    FileUse file = FileUse::none;
    bool takes_json = false;
    bool works_on_device = false;  // needs --type; sends the mode first
    bool gang = false;             // may run on several ports at once
    bool shows_progress = true;
    bool lists_differences = false;  // takes --all
    bool skips_held_pages = false;   // takes --every-page
    bool detects = false;            // the chip's type from its answers; takes --write-test
    bool reads_twice = false;        // takes --twice
    bool takes_range = false;        // takes --offset and --length
    bool keeps_rest = false;         // takes --keep-rest
    bool gives_checksums = false;    // the report has the range's CRC-32 and SHA-256
    bool takes_sha256 = false;       // --sha256 in place of FILE
    bool keeps_backup = false;       // keeps the chip's old contents before writing; takes --no-backup
    bool lists_backups = false;      // the backups kept, with no port
    bool tells_contents = false;     // says what an EDID or SPD the range holds is, and its checksums' state
    bool fixes_checksums = false;    // takes --fix-checksums: the file's image corrected first
    TypeCheckUse type_check = TypeCheckUse::none;  // takes --force where there is one
    // The pass on an open link with the box there; null for the port survey.
    void (*pass)(PassRun& run, JobResult& result) = nullptr;
    // What the pass found, in one line ("done", "not blank: 0002h reads 5Ah").
    std::string (*outcome)(const JobResult& result) = nullptr;
    // The port's own fields of the JSON object.
    void (*json)(const JobResult& result, nlohmann::ordered_json& port) = nullptr;
    // The text report of a single port; null: "PORT: outcome".
    void (*print)(std::ostream& out, const CliRequest& request, const DeviceTypeInfo& type,
                  const JobResult& result) = nullptr;
};

// The rows, in the order the help lists them.
const std::vector<SubcommandRow>& subcommands();
const SubcommandRow& row_of(Subcommand command);
bool names_subcommand(std::string_view argument);

// One line for each subcommand: "  read     read the device into FILE".
std::string subcommands_help();

}  // namespace cobaltine::cli
