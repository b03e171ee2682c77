#include "cli/subcommand.hpp"

#include <algorithm>
#include <iterator>

#include "cli/subcommand_passes.hpp"
#include "cli/subcommand_reports.hpp"

namespace cobaltine::cli {

namespace {

constexpr SubcommandRow rows[] = {
    {.command = Subcommand::read,
     .name = "read",
     .summary = "read the device into FILE",
     .file = FileUse::image_out,
     .takes_json = true,
     .works_on_device = true,
     .reads_twice = true,
     .takes_range = true,
     .gives_checksums = true,
     .tells_contents = true,
     .type_check = TypeCheckUse::warns,
     .pass = read_pass,
     .outcome = read_outcome,
     .json = read_json},
    {.command = Subcommand::program,
     .name = "program",
     .summary = "write FILE into the device, checking every byte",
     .file = FileUse::image_in,
     .takes_json = true,
     .works_on_device = true,
     .gang = true,
     .skips_held_pages = true,
     .takes_range = true,
     .keeps_rest = true,
     .gives_checksums = true,
     .keeps_backup = true,
     .fixes_checksums = true,
     .type_check = TypeCheckUse::stops,
     .pass = program_pass,
     .outcome = write_outcome,
     .json = write_json},
    {.command = Subcommand::verify,
     .name = "verify",
     .summary = "compare the device with FILE, listing every difference",
     .file = FileUse::image_in,
     .takes_json = true,
     .works_on_device = true,
     .gang = true,
     .lists_differences = true,
     .takes_range = true,
     .gives_checksums = true,
     .takes_sha256 = true,
     .tells_contents = true,
     .fixes_checksums = true,
     .type_check = TypeCheckUse::warns,
     .pass = verify_pass,
     .outcome = verify_outcome,
     .json = verify_json,
     .print = print_verify},
    {.command = Subcommand::erase,
     .name = "erase",
     .summary = "write FFh into every cell, checking every byte",
     .takes_json = true,
     .works_on_device = true,
     .gang = true,
     .skips_held_pages = true,
     .takes_range = true,
     .keeps_backup = true,
     .type_check = TypeCheckUse::stops,
     .pass = erase_pass,
     .outcome = write_outcome,
     .json = write_json},
    {.command = Subcommand::blank,
     .name = "blank",
     .summary = "check that every cell reads FFh",
     .takes_json = true,
     .works_on_device = true,
     .gang = true,
     .takes_range = true,
     .type_check = TypeCheckUse::warns,
     .pass = blank_pass,
     .outcome = blank_outcome,
     .json = blank_json},
    {.command = Subcommand::dump,
     .name = "dump",
     .summary = "show the device as a hex dump on standard output",
     .takes_json = true,
     .works_on_device = true,
     .takes_range = true,
     .gives_checksums = true,
     .tells_contents = true,
     .type_check = TypeCheckUse::warns,
     .pass = dump_pass,
     .outcome = done_outcome,
     .json = dump_json,
     .print = print_dump},
    {.command = Subcommand::ports,
     .name = "ports",
     .summary = "show where each port leads and what answers there",
     .takes_json = true,
     .gang = true},
    {.command = Subcommand::info,
     .name = "info",
     .summary = "show the box's firmware text, the type in use and whether the box speaks the fast link",
     .takes_json = true,
     .works_on_device = true,
     .gang = true,
     .shows_progress = false,
     .pass = info_pass,
     .outcome = info_outcome,
     .json = info_json,
     .print = print_info},
    {.command = Subcommand::detect,
     .name = "detect",
     .summary = "tell the chip's type from its answers, reading only (--write-test: one byte written and put back)",
     .takes_json = true,
     .shows_progress = false,
     .detects = true},
    {.command = Subcommand::log,
     .name = "log",
     .summary = "sum up a --log FILE: chips passed and failed, by port and by day",
     .takes_json = true,
     .shows_progress = false},
    {.command = Subcommand::backups,
     .name = "backups",
     .summary = "list the old contents program and erase kept before writing, newest first",
     .takes_json = true,
     .shows_progress = false,
     .lists_backups = true},
};

}  // namespace

const std::vector<SubcommandRow>& subcommands() {
    static const std::vector<SubcommandRow> table(std::begin(rows), std::end(rows));
    return table;
}

const SubcommandRow& row_of(Subcommand command) {
    const auto& table = subcommands();
    return *std::find_if(table.begin(), table.end(),
                         [command](const SubcommandRow& s) { return s.command == command; });
}

bool names_subcommand(std::string_view argument) {
    const auto& table = subcommands();
    return std::any_of(table.begin(), table.end(), [argument](const SubcommandRow& s) { return s.name == argument; });
}

std::string subcommands_help() {
    std::size_t width = 0;
    for (const SubcommandRow& s : subcommands()) width = std::max(width, s.name.size());
    std::string text;
    for (const SubcommandRow& s : subcommands())
        text +=
            "  " + std::string(s.name) + std::string(width + 2 - s.name.size(), ' ') + std::string(s.summary) + "\n";
    return text;
}

}  // namespace cobaltine::cli
