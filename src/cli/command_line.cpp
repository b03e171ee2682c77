#include "cli/command_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "cli/backup_store.hpp"
#include "cli/byte_range.hpp"
#include "cli/chip_run.hpp"
#include "cli/contents_kinds.hpp"
#include "cli/detect_run.hpp"
#include "cli/device_job.hpp"
#include "cli/exit_status.hpp"
#include "cli/failure_message.hpp"
#include "cli/image_file.hpp"
#include "cli/image_range.hpp"
#include "cli/job_report.hpp"
#include "cli/log_summary.hpp"
#include "cli/parse_request.hpp"
#include "cli/port_survey.hpp"
#include "cli/port_target.hpp"
#include "cli/socket_repeat.hpp"
#include "cli/subcommand.hpp"
#include "services/failure.hpp"
#include "services/signals.hpp"

namespace cobaltine::cli {

namespace {

const std::vector<std::string> auto_ports{"COM1", "COM2"};

volatile std::sig_atomic_t interrupt_seen = 0;

// Ctrl+C only raises the flag: each pass looks at it between two addresses, so the
// exchange in hand ends first and the port closes cleanly.
extern "C" void on_interrupt(int) { interrupt_seen = 1; }

void install_interrupt_flag() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

std::vector<std::unique_ptr<PortTarget>> make_targets(const std::vector<std::string>& ports,
                                                      const CliContext& context) {
    std::vector<std::unique_ptr<PortTarget>> targets;
    for (const std::string& port : ports) targets.push_back(std::make_unique<PortTarget>(port, context));
    return targets;
}

// As at start-up: the first of COM1 and COM2 whose lines show the box.
std::unique_ptr<PortTarget> find_box_port(const CliContext& context) {
    for (const std::string& port : auto_ports) {
        auto target = std::make_unique<PortTarget>(port, context);
        if (target->probe() == PortProbe::box_found) return target;
    }
    return nullptr;
}

int worst(int a, int b) { return std::max(a, b); }

// The subcommand the arguments name, "" when none.
std::string_view subcommand_named(const std::vector<std::string>& arguments) {
    for (const SubcommandRow& s : subcommands())
        if (!arguments.empty() && arguments.front() == s.name) return s.name;
    return {};
}

// The message without the program's name and the hint after it.
std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    const std::string prefix = "cobaltine: ";
    return line.starts_with(prefix) ? line.substr(prefix.size()) : line;
}

int run_survey(const CliRequest& request, CliContext& context) {
    const auto targets = make_targets(request.ports.empty() ? auto_ports : request.ports, context);
    std::vector<PortFinding> findings(targets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < targets.size(); ++i)
        threads.emplace_back([&, i] { findings[i] = survey_port(*targets[i]); });
    for (std::thread& t : threads) t.join();
    // Without --port, the adapters that could be mapped are listed too; they are not ports yet.
    std::vector<AdapterFinding> adapters;
    if (request.ports.empty() && context.survey_adapters) adapters = context.survey_adapters();
    // Anything a pass could run on counts: a box, a direct adapter behind a port, or one that
    // could be mapped.
    const bool usable =
        std::any_of(findings.begin(), findings.end(), found_usable) ||
        std::any_of(adapters.begin(), adapters.end(), [](const AdapterFinding& a) { return a.detail.empty(); });
    const int status = usable ? exit_done : exit_no_box;
    if (request.json) {
        nlohmann::ordered_json report = findings_json(findings, status);
        if (request.ports.empty()) report["adapters"] = adapters_json(adapters);
        context.out << report.dump(2) << "\n";
    } else {
        print_findings(context.out, findings);
        print_adapters(context.out, adapters);
    }
    return status;
}

int run_backup_list(const CliRequest& request, CliContext& context) {
    const std::optional<std::string> folder = BackupStore::folder_of(context.environment);
    const std::vector<BackupEntry> entries = folder ? BackupStore(*folder).list() : std::vector<BackupEntry>{};
    if (request.json) {
        context.out << backups_json(folder.value_or(""), entries).dump(2) << "\n";
    } else {
        if (folder) context.err << "cobaltine: backups in " << *folder << ", newest first\n";
        print_backups(context.out, entries);
    }
    return exit_done;
}

// A run that ends before the work: the message on standard error, and under --json the
// object that says so on standard output.
int end_run(std::string_view command, bool json, int status, const std::string& message, CliContext& context) {
    context.err << "cobaltine: " << message << "\n";
    if (json) context.out << failure_json(command, status, message).dump(2) << "\n";
    return status;
}

int end_run(const CliRequest& request, int status, const std::string& message, CliContext& context) {
    return end_run(row_of(request.command).name, request.json, status, message, context);
}

// The files of a request, read or made ready before a port is touched.
struct JobFiles {
    PlacedImage image;                  // program, verify: the file's bytes on the range
    std::string warning;                // of the file, to say before the work
    std::optional<ImageOutput> output;  // read: where the image goes once every port is done
};

// The image file as the request reads it; an S-record taken without an end record or a count
// (--allow-unterminated) leaves a warning.
formats::DecodedImage read_image(const CliRequest& request, std::size_t size, std::istream* in, std::string& warning) {
    formats::DecodedImage image = load_image_file(request.file, request.format, size,
                                                  request.format_given ? FormatChoice::given : FormatChoice::by_name,
                                                  in, request.allow_unterminated);
    if (image.unterminated)
        warning = request.file +
                  ": neither an end record nor a count: taken as it is (--allow-unterminated), though a file cut "
                  "short cannot be told from it";
    return image;
}

// Every file problem shows before a port is touched: the problem, or nothing.
std::optional<std::string> prepare_files(const CliRequest& request, std::size_t size, const AddressRange& range,
                                         std::istream* in, JobFiles& files) {
    try {
        const FileUse use = row_of(request.command).file;
        if (use == FileUse::image_in && request.sha256.empty())
            files.image = place_image(request.file, read_image(request, size, in, files.warning), request.format, range,
                                      request.keep_rest);
        else files.image.spans = {range};
        if (use == FileUse::image_out && request.file != standard_stream) files.output.emplace(request.file);
    } catch (const FileProblem& e) {
        return e.what();
    }
    return std::nullopt;
}

// What the file's reading let pass but the user should know, before the work.
void warn_of_file(const JobFiles& files, CliContext& context) {
    if (!files.warning.empty()) context.err << "cobaltine: warning: " << files.warning << "\n";
}

// The ports named, or else the first one with the box; none when no box is found.
std::vector<std::unique_ptr<PortTarget>> pick_targets(const CliRequest& request, const CliContext& context) {
    if (!request.ports.empty()) return make_targets(request.ports, context);
    std::vector<std::unique_ptr<PortTarget>> targets;
    if (auto found = find_box_port(context)) targets.push_back(std::move(found));
    return targets;
}

ProgressStyle progress_style(const CliRequest& request, const CliContext& context) {
    if (request.quiet || !row_of(request.command).shows_progress) return ProgressStyle::none;
    return context.err_is_terminal ? ProgressStyle::bar : ProgressStyle::lines;
}

// One thread a port when there are several, side by side on the board.
std::vector<JobResult> run_jobs(const std::vector<std::unique_ptr<PortTarget>>& targets, const DeviceJob& job,
                                const CliRequest& request, const CliContext& context, ProductionRun* production) {
    std::vector<std::string> labels;
    for (const auto& t : targets) labels.push_back(t->port());
    ProgressBoard board(context.err, progress_style(request, context), labels);
    std::vector<JobResult> results(targets.size());
    const auto one = [&](std::size_t i) {
        return production ? production->run_chip(*targets[i], job, board, i)
                          : run_device_job(*targets[i], job, board, i);
    };
    if (targets.size() == 1) {
        results[0] = one(0);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < targets.size(); ++i) threads.emplace_back([&, i] { results[i] = one(i); });
        for (std::thread& t : threads) t.join();
    }
    board.close();
    return results;
}

// A read's file is written only when every port is done. The status after it, and what
// became of the file when it was not written.
std::pair<int, std::string> commit_output(const CliRequest& request, const AddressRange& range,
                                          std::optional<ImageOutput>& output, const std::vector<JobResult>& results,
                                          int status, std::ostream& out) {
    const bool to_out = row_of(request.command).file == FileUse::image_out && request.file == standard_stream;
    if (!output && !to_out) return {status, {}};
    if (status != exit_done) return {status, (to_out ? "standard output" : request.file) + " not written"};
    const std::string_view bytes =
        std::string_view(results[0].image).substr(static_cast<std::size_t>(range.first), range.size());
    if (to_out) {
        out << formats::encode_image(request.format, bytes, static_cast<std::size_t>(range.first)) << std::flush;
        if (!out) return {exit_status_for(FailureKind::file), "standard output cannot be written"};
        return {status, {}};
    }
    try {
        output->commit(request.format, bytes, static_cast<std::size_t>(range.first));
    } catch (const FileProblem& e) {
        return {exit_status_for(FailureKind::file), e.what()};
    }
    return {status, {}};
}

// --fix-checksums on the image, and what the file leaves FFh: both said before a byte is
// written, so that the user can stop and think again. The checksums corrected.
std::vector<std::string> correct_image(const CliRequest& request, const AddressRange& range, PlacedImage& image,
                                       std::ostream& err) {
    std::vector<std::string> fixed;
    if (request.fix_checksums) {
        std::string part = image.bytes.substr(static_cast<std::size_t>(range.first), range.size());
        fixed = fix_contents_checksums(part);
        image.bytes.replace(static_cast<std::size_t>(range.first), part.size(), part);
        if (!recognise_contents(part)) err << "cobaltine: " << request.file << ": no EDID or SPD to correct\n";
        for (const std::string& f : fixed) err << "cobaltine: " << request.file << ": corrected " << f << "\n";
    }
    if (request.command == Subcommand::program)
        if (const std::string notice = fill_notice(request.file, image); !notice.empty())
            err << "cobaltine: " << notice << "\n";
    return fixed;
}

// Where the outcome goes: with the image on standard output, beside the progress.
std::ostream& report_stream(const CliRequest& request, CliContext& context) {
    return row_of(request.command).file == FileUse::image_out && request.file == standard_stream ? context.err
                                                                                                 : context.out;
}

// What the run as a whole adds to the ports' results.
struct RunEnd {
    int status;
    std::string file_message;
    std::vector<std::string> fixed;
};

void report_results(const CliRequest& request, const DeviceTypeInfo& type, const std::vector<JobResult>& results,
                    const RunEnd& end, CliContext& context) {
    std::ostream& report = report_stream(request, context);
    if (!request.json) return print_results(report, request, type, results);
    nlohmann::ordered_json object = results_json(request, type, results, end.status);
    if (request.fix_checksums) object["fixed_checksums"] = end.fixed;
    if (!end.file_message.empty()) object["message"] = end.file_message;
    report << object.dump(2) << "\n";
}

// Where program and erase keep the old contents, when they do; the problem when there is
// no such place.
std::optional<std::string> open_backups(const CliRequest& request, const CliContext& context,
                                        std::optional<BackupStore>& backups) {
    if (!row_of(request.command).keeps_backup || request.no_backup || !context.keeps_backups) return std::nullopt;
    const std::optional<std::string> folder = BackupStore::folder_of(context.environment);
    if (!folder)
        return "no folder for the backup of the old contents (set XDG_STATE_HOME or HOME, or give --no-backup)";
    backups.emplace(*folder);
    return std::nullopt;
}

// The cause first: what stopped a port, then what that meant for the file. The worst status.
int tell_ports_problems(const CliRequest& request, const std::vector<JobResult>& results, CliContext& context) {
    int status = exit_done;
    for (const JobResult& r : results) status = worst(status, r.status);
    for (const JobResult& r : results)
        if (r.stopped || !r.problem.empty())
            context.err << "cobaltine: " << r.port << ": " << summary(request, r) << "\n";
    for (const JobResult& r : results) {
        if (!r.type_check.empty()) context.err << "cobaltine: " << r.port << ": warning: " << r.type_check << "\n";
        if (!r.type_check_untold.empty())
            context.err << "cobaltine: " << r.port << ": note: " << r.type_check_untold << "\n";
    }
    for (const JobResult& r : results)
        if (!r.warning.empty()) context.err << "cobaltine: " << r.port << ": warning: " << r.warning << "\n";
    return status;
}

int run_device_work(const CliRequest& request, CliContext& context) {
    // A maker's marking brings the page its datasheet gives the part.
    DeviceTypeInfo type = device_type_info(*request.type);
    if (request.marking) type.page_size = static_cast<int>(request.marking->page);
    if (request.marking && !request.json)
        report_stream(request, context) << marking_text(*request.marking, type) << "\n";
    const AddressRange range = chip_range(request.offset, request.length, type.end_address + 1);
    JobFiles files;
    if (auto problem = prepare_files(request, static_cast<std::size_t>(type.end_address) + 1, range, context.in, files))
        return end_run(request, exit_status_for(FailureKind::file), *problem, context);
    const std::vector<std::string> fixed = correct_image(request, range, files.image, context.err);

    std::optional<BackupStore> backups;
    if (auto problem = open_backups(request, context, backups))
        return end_run(request, exit_status_for(FailureKind::file), *problem, context);
    warn_of_file(files, context);

    const auto targets = pick_targets(request, context);
    if (targets.empty())
        return end_run(request, exit_status_for(FailureKind::timeout),
                       "no box found on COM1 or COM2 (name one with --port)", context);

    std::optional<ProductionRun> production;
    if (request.production.any()) {
        try {
            production.emplace(request, type);
        } catch (const Failure& f) {
            return end_run(request, exit_status_for(f.kind()), failure_message(f), context);
        }
        if (const auto problem = production->check_ahead(static_cast<int>(targets.size())))
            return end_run(request, exit_usage, *problem, context);
    }

    const DeviceJob job{.command = request.command,
                        .type = type,
                        .image = &files.image.bytes,
                        .dump_out = request.json ? nullptr : &context.out,
                        .interrupted = context.interrupted,
                        .every_page = request.every_page,
                        .twice = request.twice,
                        .before_pass = {},
                        .range = range,
                        .spans = files.image.spans,
                        .sha256 = request.sha256,
                        .backups = backups ? &*backups : nullptr,
                        .force = request.force};
    if (request.production.repeat) {
        const int repeated = run_repeat(request, targets, job, *production, context);
        if (backups) backups->prune();
        return repeated;
    }
    const std::vector<JobResult> results =
        run_jobs(targets, job, request, context, production ? &*production : nullptr);
    if (backups) backups->prune();
    const int status = tell_ports_problems(request, results, context);
    const auto [final_status, file_message] = commit_output(request, range, files.output, results, status, context.out);
    if (!file_message.empty()) context.err << "cobaltine: " << file_message << "\n";
    report_results(request, type, results, {final_status, file_message, fixed}, context);
    return final_status;
}

}  // namespace

bool starts_command_line(std::string_view first_argument) { return names_subcommand(first_argument); }

int run_request(const CliRequest& request, CliContext& context) {
    try {
        if (row_of(request.command).lists_backups) return run_backup_list(request, context);
        if (row_of(request.command).detects) {
            const auto targets = pick_targets(request, context);
            if (targets.empty())
                return end_run(request, exit_status_for(FailureKind::timeout),
                               "no box found on COM1 or COM2 (name one with --port)", context);
            return run_detect(request, *targets.front(), context);
        }
        if (request.command == Subcommand::log) return run_log_summary(request, context);
        // Only the survey has no pass on the device.
        if (!row_of(request.command).pass) return run_survey(request, context);
        return run_device_work(request, context);
    } catch (const Failure& e) {
        if (e.kind() != FailureKind::usage) throw;
        return end_run(request, exit_status_for(FailureKind::usage), e.text(), context);
    }
}

int run_command_line(const std::vector<std::string>& arguments, CliContext& context) {
    auto parsed = parse_request(arguments);
    if (auto* end = std::get_if<ParseEnd>(&parsed)) {
        context.out << end->out;
        context.err << end->err;
        // A mistake in the arguments is still answered as asked.
        if (end->status != exit_done && std::find(arguments.begin(), arguments.end(), "--json") != arguments.end())
            context.out << failure_json(subcommand_named(arguments), end->status, first_line(end->err)).dump(2) << "\n";
        return end->status;
    }
    return run_request(std::get<CliRequest>(parsed), context);
}

int run_command_line(int argc, const char* const* argv) {
    install_termination_handlers();  // SIGTERM and SIGHUP end every wait at once
    install_interrupt_flag();        // SIGINT waits for the next address
    std::signal(SIGPIPE, SIG_IGN);
    CliContext context{process_environment(),
                       [] { return std::make_unique<SteadyClock>(); },
                       std::cout,
                       std::cerr,
                       ::isatty(STDERR_FILENO) == 1,
                       [] { return interrupt_seen != 0; },
                       survey_machine_adapters,
                       &std::cin,
                       true};
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        const int status = run_command_line(arguments, context);
        std::cout.flush();
        return interrupt_seen && status == exit_done ? exit_interrupted : status;
    } catch (const std::exception& e) {
        std::cerr << "cobaltine: " << e.what() << "\n";
        return exit_file_or_port;
    }
}

}  // namespace cobaltine::cli
