#include "cli/subcommand_passes.hpp"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "app/fast_link_offer.hpp"
#include "app/startup.hpp"
#include "buffer/hex_dump.hpp"
#include "cli/checksums.hpp"
#include "cli/contents_kinds.hpp"
#include "cli/exit_status.hpp"
#include "cli/failure_message.hpp"
#include "cli/fault_words.hpp"
#include "cli/hex_text.hpp"
#include "cli/image_file.hpp"
#include "cli/printable.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine::cli {

namespace {

class DifferenceList final : public VerifyObserver {
public:
    explicit DifferenceList(JobObserver& progress) : progress_(progress) {}
    void at_address(int address) override { progress_.at_address(address); }
    bool stop_requested() override { return progress_.stop_requested(); }
    bool on_difference(const CheckFailure& difference) override {
        differences.push_back(difference);
        return true;
    }
    std::vector<CheckFailure> differences;

private:
    JobObserver& progress_;
};

ByteSource file_bytes(const DeviceJob& job) {
    return [&job](int address) { return static_cast<unsigned char>((*job.image)[static_cast<std::size_t>(address)]); };
}

// The pass's own addresses done, from the chip's address it would do next.
void note_next(const PassRun& run, int next_address, JobResult& result) {
    result.next_address = std::max(next_address, run.job.range.first);
    result.addresses_done = result.next_address - run.job.range.first;
}

bool whole_chip(const PassRun& run) { return run.job.range.size() == run.link.type.end_address + 1; }

// The range's part of a chip-sized image.
std::string_view range_of(const PassRun& run, std::string_view image) {
    return image.substr(static_cast<std::size_t>(run.job.range.first), static_cast<std::size_t>(run.job.range.size()));
}

// One pass over each span in turn, the progress counting on from one to the next.
void write_spans(PassRun& run, const ByteSource& data, const std::vector<AddressRange>& spans, PageChoice choice,
                 JobResult& result, const std::string* known = nullptr) {
    for (const AddressRange& span : spans) {
        run.link.range = span;
        run.observer.counted_from = span.first - result.addresses_done;
        const WriteResult r = ChangedPagesPass(run.link, data, run.observer, choice, known);
        result.next_address = std::max(r.addresses_done, span.first);
        result.addresses_done += result.next_address - span.first;
        result.stopped = r.stopped;
        result.write_failure = r.failure;
        if (!result.transport.plain_from) result.transport.plain_from = r.transport.plain_from;
        if (!result.transport.slowed_from) result.transport.slowed_from = r.transport.slowed_from;
        result.transport.retried.insert(result.transport.retried.end(), r.transport.retried.begin(),
                                        r.transport.retried.end());
        result.transport.transfers_retried += r.transport.transfers_retried;
        result.pages.written += r.pages.written;
        result.pages.held += r.pages.held;
        result.pages.read_first = result.pages.read_first || r.pages.read_first;
        if (r.failure) result.status = exit_device_failed;
        if (r.failure || r.stopped || run.link.fault) break;
    }
    run.link.range = run.job.range;
}

// The pages the spans reach, from the first to the last: what a backup keeps.
AddressRange backup_range(const PassRun& run) {
    if (whole_chip(run)) return run.job.range;
    const int page = run.link.type.page_size;
    const int first = run.job.spans.front().first;
    const int last = run.job.spans.back().last;
    return {first - first % page, std::min(last - last % page + page - 1, run.link.type.end_address)};
}

// The old contents are read and kept, synced, before the first byte is written; then the
// pages that differ are written (every one with --every-page). Reading first is what page
// skipping does anyway, so it costs no time there.
void backup_then_write(PassRun& run, const ByteSource& data, JobResult& result) {
    const AddressRange kept = backup_range(run);
    std::string old(static_cast<std::size_t>(run.link.type.end_address) + 1, static_cast<char>(erased_byte));
    run.link.range = kept;
    run.observer.counted_from = kept.first;
    const ReadResult r = ReadPass(
        run.link,
        [&old](int address, int answer) {
            if (answer >= 0) old[static_cast<std::size_t>(address)] = static_cast<char>(answer);
        },
        run.observer);
    run.link.range = run.job.range;
    result.transport.plain_from = r.transport.plain_from;
    result.transport.transfers_retried = r.transport.transfers_retried;
    if (r.stopped || run.link.fault) {
        result.stopped = r.stopped;
        result.next_address = run.job.range.first;
        return;
    }
    if (r.missing > 0) {
        result.status = exit_device_failed;
        result.problem = "the chip's old contents did not all come (" + std::to_string(r.missing) +
                         " addresses gave no answer, the first " + address_text(r.first_missing.value_or(0)) +
                         "), so nothing was written; --no-backup writes without keeping them";
        return;
    }
    try {
        result.backup = run.job.backups->keep(
            std::string_view(old).substr(static_cast<std::size_t>(kept.first), static_cast<std::size_t>(kept.size())),
            result.port, run.link.type.name, kept, whole_chip(run));
    } catch (const FileProblem& e) {
        result.status = exit_status_for(FailureKind::file);
        result.problem = std::string(e.what()) + ": the old contents could not be kept, so nothing was written";
        return;
    }
    // Said before the first write: an EDID or SPD is what a monitor or a module needs.
    if (const auto contents = recognise_contents(std::string_view(old).substr(static_cast<std::size_t>(kept.first))))
        run.observer.tell("cobaltine: " + result.port + ": the chip holds " + contents_text(*contents) +
                          "; its old contents are kept in " + result.backup);
    // One pass per span, which compares each page with the old contents in hand: the pages that
    // differ go out one behind the other, as after a read of its own.
    write_spans(run, data, run.job.spans, run.job.every_page ? PageChoice::every_page : PageChoice::changed, result,
                &old);
    if (result.status == exit_done && !result.stopped && !run.link.fault) result.addresses_done = run.job.range.size();
    result.pages.read_first = !run.job.every_page;
}

void write_pass(PassRun& run, const ByteSource& data, JobResult& result) {
    if (run.job.backups && !run.job.spans.empty()) return backup_then_write(run, data, result);
    write_spans(run, data, run.job.spans, run.job.every_page ? PageChoice::every_page : PageChoice::changed, result);
}

}  // namespace

void read_pass(PassRun& run, JobResult& result) {
    const auto read_into = [&run](std::string& image) {
        return ReadPass(
            run.link,
            [&image](int address, int answer) {
                if (answer >= 0) image[static_cast<std::size_t>(address)] = static_cast<char>(answer);
            },
            run.observer);
    };
    result.image.assign(static_cast<std::size_t>(run.link.type.end_address) + 1, static_cast<char>(erased_byte));
    const ReadResult r = read_into(result.image);
    note_next(run, r.addresses_done, result);
    result.stopped = r.stopped;
    result.missing = r.missing;
    result.first_missing = r.first_missing;
    result.transport = r.transport;
    if (r.missing > 0) result.status = exit_device_failed;
    else if (!r.stopped && whole_chip(run)) result.warning = repeat_warning(run.link.type, result.image);
    if (r.missing == 0 && !r.stopped) {
        result.checksums = checksums_of(range_of(run, result.image));
        result.contents = recognise_contents(range_of(run, result.image));
    }
    // Frames carry a check; a box without them is read again, and the two reads must agree.
    if (!run.job.twice || CarriesFrames(run.link) || result.status != exit_done || r.stopped) return;
    std::string again(result.image.size(), static_cast<char>(erased_byte));
    const ReadResult second = read_into(again);
    result.stopped = second.stopped;
    if (second.stopped || second.missing > 0) {
        result.status = exit_device_failed;
        return;
    }
    const auto differs = std::mismatch(result.image.begin(), result.image.end(), again.begin());
    if (differs.first == result.image.end()) return;
    result.status = exit_device_failed;
    result.problem = "the two reads differ at " + address_text(static_cast<int>(differs.first - result.image.begin()));
}

void program_pass(PassRun& run, JobResult& result) {
    write_pass(run, file_bytes(run.job), result);
    // With --keep-rest the range holds bytes of the chip's that no one has read.
    const bool whole_range = run.job.spans.size() == 1 && run.job.spans.front() == run.job.range;
    if (result.status == exit_done && !result.stopped && whole_range)
        result.checksums = checksums_of(range_of(run, *run.job.image));
}

void erase_pass(PassRun& run, JobResult& result) {
    write_pass(
        run, [](int) { return erased_byte; }, result);
}

void verify_pass(PassRun& run, JobResult& result) {
    if (!run.job.sha256.empty()) {
        read_pass(run, result);
        result.image.clear();
        if (result.checksums && result.checksums->sha256 != run.job.sha256) result.status = exit_device_failed;
        result.sha256_differs = result.checksums && result.checksums->sha256 != run.job.sha256;
        return;
    }
    DifferenceList list(run.observer);
    const VerifyResult r = VerifyPass(run.link, file_bytes(run.job), list);
    note_next(run, r.addresses_done, result);
    result.stopped = r.stopped;
    result.differences = std::move(list.differences);
    result.transport = r.transport;
    if (!result.differences.empty()) result.status = exit_device_failed;
    if (r.stopped) return;
    // The chip's contents: the file's, but where they differ.
    std::string chip = *run.job.image;
    for (const CheckFailure& d : result.differences) {
        if (d.last_answer == no_answer) return;
        chip[static_cast<std::size_t>(d.address)] = static_cast<char>(d.last_answer);
    }
    result.checksums = checksums_of(range_of(run, chip));
    result.contents = recognise_contents(range_of(run, chip));
    if (whole_chip(run)) result.warning = repeat_warning(run.link.type, chip);
}

void blank_pass(PassRun& run, JobResult& result) {
    const BlankResult r = BlankCheckPass(run.link, run.observer);
    note_next(run, r.addresses_done, result);
    result.stopped = r.stopped;
    result.first_not_blank = r.first_not_blank;
    result.not_blank_answer = r.answer;
    result.transport = r.transport;
    if (r.first_not_blank) result.status = exit_device_failed;
}

void dump_pass(PassRun& run, JobResult& result) {
    // Under --json the lines go into the object, not out as they come.
    std::ostringstream kept;
    std::ostream& out = run.job.dump_out ? *run.job.dump_out : kept;
    std::vector<int> line;
    int line_start = 0;
    std::string bytes;
    bool every_answer = true;
    run.observer.on_answer = [&](int address, int value) {
        bytes += static_cast<char>(value);
        every_answer = every_answer && value != no_answer;
        if (line.empty()) line_start = address;
        line.push_back(value);
        // Lines break where the chip's lines do, whatever address the range begins at.
        if ((address + 1) % dump_cells_per_line == 0) {
            out << dump_line(line_start, line) << '\n' << std::flush;
            line.clear();
        }
    };
    note_next(run, DumpPass(run.link, run.observer), result);
    if (!line.empty()) out << dump_line(line_start, line) << '\n' << std::flush;
    result.stopped = result.addresses_done < result.total;
    if (!run.job.dump_out)
        for (std::string text = kept.str(); !text.empty();) {
            result.dump_lines.push_back(text.substr(0, text.find('\n')));
            text.erase(0, text.find('\n') + 1);
        }
    if (!result.stopped && every_answer) {
        result.checksums = checksums_of(bytes);
        result.contents = recognise_contents(bytes);
    }
}

void info_pass(PassRun& run, JobResult& result) {
    result.firmware = printable(QueryFirmware(run.link.port, run.link.clock));
    result.addresses_done = result.total;
}

}  // namespace cobaltine::cli
