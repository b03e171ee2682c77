#include "cli/subcommand_passes.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/fast_link_offer.hpp"
#include "app/startup.hpp"
#include "buffer/hex_dump.hpp"
#include "cli/checksums.hpp"
#include "cli/exit_status.hpp"
#include "cli/fault_words.hpp"
#include "cli/hex_text.hpp"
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
void write_pass(PassRun& run, const ByteSource& data, JobResult& result) {
    for (const AddressRange& span : run.job.spans) {
        run.link.range = span;
        run.observer.counted_from = span.first - result.addresses_done;
        const WriteResult r = ChangedPagesPass(run.link, data, run.observer,
                                               run.job.every_page ? PageChoice::every_page : PageChoice::changed);
        result.next_address = std::max(r.addresses_done, span.first);
        result.addresses_done += result.next_address - span.first;
        result.stopped = r.stopped;
        result.write_failure = r.failure;
        if (!result.transport.plain_from) result.transport.plain_from = r.transport.plain_from;
        result.transport.retried.insert(result.transport.retried.end(), r.transport.retried.begin(),
                                        r.transport.retried.end());
        result.pages.written += r.pages.written;
        result.pages.held += r.pages.held;
        result.pages.read_first = result.pages.read_first || r.pages.read_first;
        if (r.failure) result.status = exit_device_failed;
        if (r.failure || r.stopped || run.link.fault) break;
    }
    run.link.range = run.job.range;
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
    if (r.missing == 0 && !r.stopped) result.checksums = checksums_of(range_of(run, result.image));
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
    std::ostream& out = *run.job.dump_out;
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
    if (!result.stopped && every_answer) result.checksums = checksums_of(bytes);
}

void info_pass(PassRun& run, JobResult& result) {
    result.firmware = printable(QueryFirmware(run.link.port, run.link.clock));
    result.addresses_done = result.total;
}

}  // namespace cobaltine::cli
