#include "cli/parse_request.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "adapters/registry/adapter_registry.hpp"
#include "app/device_types.hpp"
#include "chips/part_marking.hpp"
#include "cli/byte_range.hpp"
#include "cli/did_you_mean.hpp"
#include "cli/exit_status.hpp"
#include "cli/production_options.hpp"
#include "cli/subcommand.hpp"

namespace cobaltine::cli {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The type names in order of size: 24c00 first, 24cm02 last.
std::vector<std::string> type_names() {
    std::vector<std::string> names;
    for (const DeviceType type : device_types_by_size) names.push_back(lower(std::string(device_type_info(type).name)));
    return names;
}

std::string joined(const std::vector<std::string>& names, std::string_view last_joint) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? std::string(last_joint) : std::string(", ")) + names[i];
    return out;
}

// A type's name or a maker's marking of one; else the nearest known names.
std::string type_problem(const std::string& text) {
    if (chips::read_part_marking(text)) return {};
    if (const auto reason = chips::why_no_type(text))
        return text + " is no EEPROM type known here: " + std::string(*reason);
    const std::vector<std::string> nearest = chips::nearest_part_names(text);
    if (!nearest.empty()) return text + " is no EEPROM type known here; did you mean " + joined(nearest, " or ") + "?";
    return text + " is no EEPROM type known here: " + joined(type_names(), " or ") +
           ", or a maker's marking of one (AT24C256, 24LC16B, M24C02)";
}

struct Fields {
    std::string file;
    std::vector<std::string> ports;
    std::string type;
    std::string format;
    bool json = false;
    bool quiet = false;
    bool all = false;
    bool every_page = false;
    bool write_test = false;
    bool twice = false;
    ProductionFields production;
    std::string offset;
    std::string length;
    bool keep_rest = false;
    std::string sha256;
    bool no_backup = false;
    bool fix_checksums = false;
    bool allow_unterminated = false;
    bool force = false;
};

// An --offset or --length that is no count ends the run with a usage message.
std::optional<std::string> take_count(const std::string& option, const std::string& text,
                                      std::optional<long long>& count) {
    if (text.empty()) return std::nullopt;
    count = parse_byte_count(text);
    if (count) return std::nullopt;
    return "cobaltine: " + option + " \"" + text + "\" is no count (decimal, 0x hex, or with a K suffix)\n";
}

void add_bench_options(CLI::App& sub, const SubcommandRow& info, Fields& fields);

void add_options(CLI::App& sub, const SubcommandRow& info, Fields& fields) {
    if (info.file != FileUse::none) {
        CLI::Option* file = sub.add_option(
            "FILE", fields.file,
            std::string("the image file (.hex/.ihx Intel HEX, .srec/.s19/.mot S-record, else BIN); - is ") +
                (info.file == FileUse::image_out ? "standard output" : "standard input"));
        if (info.takes_sha256)
            sub.add_option("--sha256", fields.sha256,
                           "compare the chip with this SHA-256 (64 hex digits) in place of FILE")
                ->excludes(file);
        else file->required();
        sub.add_option("--format", fields.format,
                       "the file's format, whatever its name says: bin, ihex (or hex, intel), srec (or s19, mot)")
            ->check(CLI::IsMember(formats::format_words(), CLI::ignore_case));
        if (info.file == FileUse::image_in)
            sub.add_flag("--allow-unterminated", fields.allow_unterminated,
                         "take an S-record with neither an end record nor a count, which is otherwise refused as "
                         "maybe cut short (a file cut short cannot be told from it)");
    }
    if (info.lists_backups) {
        if (info.takes_json) sub.add_flag("--json", fields.json, "one JSON object on standard output");
        return;
    }
    const std::string ports = "COM1, COM2, " + adapters::port_mappings_text();
    // One port for each -p: a word after it is the command's FILE, not a second port.
    sub.add_option("-p,--port", fields.ports, info.gang ? ports + "; give it again for more at once" : ports)
        ->allow_extra_args(false);
    if (info.works_on_device) {
        std::string names;
        for (const std::string& n : type_names()) names += (names.empty() ? "" : ", ") + n;
        sub.add_option("-t,--type", fields.type,
                       "the EEPROM type: " + names + ", or a maker's marking of one (AT24C256, 24LC16B, M24C02)")
            ->required()
            ->check(CLI::Validator(type_problem, "TYPE"));
    }
    if (info.takes_json) sub.add_flag("--json", fields.json, "one JSON object on standard output");
    sub.add_flag("-q,--quiet", fields.quiet, "no progress on standard error");
    if (info.lists_differences) sub.add_flag("--all", fields.all, "list every difference, not the first 20");
    if (info.skips_held_pages)
        sub.add_flag(
            "--every-page", fields.every_page,
            "write every page; without it the fast link reads each page first and writes only those that differ");
    if (info.detects)
        sub.add_flag("--write-test", fields.write_test,
                     "where reading cannot tell, write one byte where the types differ, read where it may alias and "
                     "write the old byte back (each address is named before it is written)");
    if (info.type_check != TypeCheckUse::none)
        sub.add_flag("--force", fields.force,
                     "skip the first reads that check the chip answers like --type (one address byte or two, the "
                     "selects it needs)");
    add_bench_options(sub, info, fields);
}

// Part of a chip, the write's own choices: the options of the repair bench.
void add_bench_options(CLI::App& sub, const SubcommandRow& info, Fields& fields) {
    if (info.takes_range) {
        sub.add_option("--offset", fields.offset,
                       "the first address of the part of the chip worked on (decimal, 0x hex, K suffix)");
        sub.add_option("--length", fields.length, "how many bytes from --offset on (else to the chip's end)");
    }
    if (info.keeps_rest)
        sub.add_flag("--keep-rest", fields.keep_rest,
                     "write only the bytes FILE gives (a BIN's from --offset on, a HEX or S-record file's records) "
                     "and leave the rest of the chip as it is");
    if (info.fixes_checksums)
        sub.add_flag("--fix-checksums", fields.fix_checksums,
                     std::string("correct an EDID's block checksums or a DDR3 or DDR4 SPD's CRC in the image before ") +
                         (info.file == FileUse::image_in && info.keeps_backup ? "writing" : "comparing") + " it");
    if (info.keeps_backup)
        sub.add_flag("--no-backup", fields.no_backup,
                     "write without first keeping the chip's old contents in the backups folder");
    if (info.reads_twice)
        sub.add_flag("--twice", fields.twice,
                     "on a box whose answers have no check, read the device twice and fail on any difference");
    add_production_options(sub, info, fields.production);
}

// An option the subcommand does not know, answered with the nearest it does rather than with
// CLI11's "not expected"; nullopt when every option is known.
std::optional<std::string> unknown_option(const std::vector<std::string>& arguments, const CLI::App& sub) {
    std::vector<std::string> names{"--help"};
    for (const CLI::Option* option : sub.get_options())
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with("--")) continue;
        const std::string name = argument.substr(0, argument.find('='));
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        return "cobaltine: " + arguments[0] + " has no option " + name + did_you_mean(name, names) + "\n" +
               "(cobaltine " + arguments[0] + " --help tells its options)\n";
    }
    return std::nullopt;
}

// verify's FILE or its checksum; the mistake, or nothing.
std::optional<std::string> take_sha256(const Fields& fields, std::string& sha256) {
    if (fields.file.empty() && fields.sha256.empty()) return "cobaltine: verify needs FILE or --sha256\n";
    sha256 = lower(fields.sha256);
    if (!fields.sha256.empty() &&
        (sha256.size() != 64 || sha256.find_first_not_of("0123456789abcdef") != std::string::npos))
        return "cobaltine: --sha256 takes 64 hex digits\n";
    return std::nullopt;
}

// What the fields ask for, or the mistake in them.
std::variant<CliRequest, ParseEnd> request_of(Subcommand command, const Fields& fields) {
    CliRequest request;
    request.command = command;
    const SubcommandRow& info = row_of(command);
    request.file = fields.file;
    request.ports = fields.ports;
    if (const auto marking = chips::read_part_marking(fields.type)) {
        request.type = marking->type;
        if (!marking->generic) request.marking = TypeMarking{marking->text, marking->page};
    }
    request.format_given = !fields.format.empty();
    request.format =
        fields.format.empty() ? formats::format_for_name(fields.file) : *formats::format_named(fields.format);
    request.json = fields.json;
    request.quiet = fields.quiet;
    request.all = fields.all;
    request.every_page = fields.every_page;
    request.write_test = fields.write_test;
    request.twice = fields.twice;
    request.allow_unterminated = fields.allow_unterminated;
    request.force = fields.force;
    request.file = info.command == Subcommand::log ? fields.production.log_file : request.file;
    if (const auto problem = finish_production_options(fields.production, request.production))
        return ParseEnd{exit_usage, "", "cobaltine: " + *problem + "\n"};
    request.keep_rest = fields.keep_rest;
    request.no_backup = fields.no_backup;
    request.fix_checksums = fields.fix_checksums;
    if (info.takes_sha256)
        if (auto mistake = take_sha256(fields, request.sha256)) return ParseEnd{exit_usage, "", *mistake};
    if (auto mistake = take_count("--offset", fields.offset, request.offset)) return ParseEnd{exit_usage, "", *mistake};
    if (auto mistake = take_count("--length", fields.length, request.length)) return ParseEnd{exit_usage, "", *mistake};
    if (request.ports.size() > 1 && !info.gang)
        return ParseEnd{exit_usage, "", "cobaltine: " + std::string(info.name) + " works on one --port at a time\n"};
    return request;
}

bool gives_port(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a == "-p" || a == "--port" || a.starts_with("--port=") || (a.starts_with("-p") && !a.starts_with("--"));
    });
}

}  // namespace

std::optional<std::string> mistyped_subcommand(std::string_view word) {
    std::vector<std::string> names;
    for (const SubcommandRow& s : subcommands()) names.push_back(std::string(s.name));
    const std::string near = did_you_mean(word, names);
    if (near.empty()) return std::nullopt;
    return "cobaltine: no subcommand " + std::string(word) + near + "\n(cobaltine --help lists them)\n";
}

std::variant<CliRequest, ParseEnd> parse_request(const std::vector<std::string>& arguments) {
    CLI::App app{"Programs 24C00 to 24CM02 I2C EEPROMs through the programmer box, without the menu.", "cobaltine"};
    app.require_subcommand(1, 1);
    const auto n = [](ExitStatus status) { return std::to_string(status); };
    app.footer("Exit status: " + n(exit_done) + " done, " + n(exit_device_failed) + " the device failed, " +
               n(exit_usage) + " usage, " + n(exit_no_box) + " no box found, " + n(exit_file_or_port) +
               " a file or port error, " + n(exit_interrupted) + " interrupted.\nSee cobaltine(1).");
    Fields fields;
    std::vector<std::pair<CLI::App*, Subcommand>> subs;
    for (const SubcommandRow& info : subcommands()) {
        CLI::App* sub = app.add_subcommand(std::string(info.name), std::string(info.summary));
        add_options(*sub, info, fields);
        subs.emplace_back(sub, info.command);
    }

    for (const auto& [sub, command] : subs)
        if (!arguments.empty() && arguments.front() == row_of(command).name)
            if (auto mistake = unknown_option(arguments, *sub)) return ParseEnd{exit_usage, "", *mistake};

    std::ostringstream out;
    std::ostringstream err;
    try {
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        // A script's "-p A B" once meant two ports: say how several are given now.
        if (dynamic_cast<const CLI::ExtrasError*>(&e) && gives_port(arguments))
            err << "(each -p or --port takes one port: give it again for another)\n";
        return ParseEnd{code == 0 ? exit_done : exit_usage, out.str(), err.str()};
    }

    Subcommand parsed = Subcommand::info;
    for (const auto& [sub, command] : subs)
        if (sub->parsed()) parsed = command;
    return request_of(parsed, fields);
}

}  // namespace cobaltine::cli
