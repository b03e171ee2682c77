#include "cli/device_job.hpp"

#include <cstdint>
#include <cstdio>

#include "app/addressing_mode.hpp"
#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "app/startup.hpp"
#include "cli/exit_status.hpp"
#include "cli/printable.hpp"
#include "link/protocol.hpp"
#include "services/failure.hpp"

namespace cobaltine::cli {

namespace {

constexpr int dump_cells = 16;

std::string hex4(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(value));
    return text;
}

// Progress and Ctrl+C for every pass; verify goes on past each difference, keeping them all.
class JobObserver final : public DumpObserver {
public:
    JobObserver(ProgressBoard& board, std::size_t slot, const std::function<bool()>& interrupted)
        : board_(board), slot_(slot), interrupted_(interrupted) {}

    void at_address(int address) override { board_.at(slot_, address); }
    bool stop_requested() override { return interrupted_ && interrupted_(); }
    void answer(int address, int value) override {
        if (on_answer) on_answer(address, value);
    }
    std::function<void(int, int)> on_answer;

private:
    ProgressBoard& board_;
    std::size_t slot_;
    const std::function<bool()>& interrupted_;
};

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

std::string link_used(const FastLinkOffer& fast_link) {
    if (fast_link.fallen_back) return "fell back to plain";
    return fast_link.offered() && fast_link.port_rate == FastLinkOffer::PortRate::takes ? "fast" : "plain";
}

void send_mode(Session& session, const DeviceTypeInfo& type) {
    SendBytes(session, "T");
    SendByte(session, addressing_mode_byte(type.type));
}

// The menu's hardware check without its message: any answer to "N" is the box.
int hardware_check(Session& session) {
    SendBytes(session, "N");
    return ReceiveByte(session);
}

// Each pass fills its part of the result; a pass that found a fault sets the failed status.
void read_device(PassLink& link, JobObserver& observer, JobResult& result) {
    result.image.assign(static_cast<std::size_t>(result.total), static_cast<char>(erased_byte));
    const ReadResult r = ReadPass(
        link,
        [&result](int address, int answer) {
            if (answer >= 0) result.image[static_cast<std::size_t>(address)] = static_cast<char>(answer);
        },
        observer);
    result.addresses_done = r.addresses_done;
    result.stopped = r.stopped;
    result.missing = r.missing;
    result.first_missing = r.first_missing;
    if (r.missing > 0) result.status = exit_device_failed;
}

// Program writes the file's bytes, erase writes FFh everywhere.
void write_device(PassLink& link, const ByteSource& data, JobObserver& observer, JobResult& result) {
    const WriteResult r = WriteAndCheckPass(link, data, observer);
    result.addresses_done = r.addresses_done;
    result.stopped = r.stopped;
    result.write_failure = r.failure;
    if (r.failure) result.status = exit_device_failed;
}

void verify_device(PassLink& link, const ByteSource& data, JobObserver& observer, JobResult& result) {
    DifferenceList list(observer);
    const VerifyResult r = VerifyPass(link, data, list);
    result.addresses_done = r.addresses_done;
    result.stopped = r.stopped;
    result.differences = std::move(list.differences);
    if (!result.differences.empty()) result.status = exit_device_failed;
}

void blank_check_device(PassLink& link, JobObserver& observer, JobResult& result) {
    const BlankResult r = BlankCheckPass(link, observer);
    result.addresses_done = r.addresses_done;
    result.stopped = r.stopped;
    result.first_not_blank = r.first_not_blank;
    result.not_blank_answer = r.answer;
    if (r.first_not_blank) result.status = exit_device_failed;
}

// The lines go out as they fill, so a long dump shows while it runs.
void dump_device(PassLink& link, const DeviceJob& job, JobObserver& observer, JobResult& result) {
    std::vector<int> line;
    int line_start = 0;
    observer.on_answer = [&](int address, int value) {
        if (line.empty()) line_start = address;
        line.push_back(value);
        if (line.size() == dump_cells) {
            *job.dump_out << dump_line(line_start, line) << '\n' << std::flush;
            line.clear();
        }
    };
    result.addresses_done = DumpPass(link, observer);
    if (!line.empty()) *job.dump_out << dump_line(line_start, line) << '\n' << std::flush;
    result.stopped = result.addresses_done < result.total;
}

void run_pass(PortTarget& target, const DeviceJob& job, FastLinkOffer& fast_link, JobObserver& observer,
              JobResult& result) {
    Session& session = target.session();
    PassLink link{session.channels.serial(), target.clock(), session.speaker, job.type, {}, 0, &fast_link};
    const ByteSource data = [&job](int address) {
        return static_cast<unsigned char>((*job.image)[static_cast<std::size_t>(address)]);
    };
    const ByteSource erased = [](int) { return erased_byte; };
    switch (job.command) {
    case Subcommand::read: read_device(link, observer, result); break;
    case Subcommand::program: write_device(link, data, observer, result); break;
    case Subcommand::erase: write_device(link, erased, observer, result); break;
    case Subcommand::verify: verify_device(link, data, observer, result); break;
    case Subcommand::blank: blank_check_device(link, observer, result); break;
    case Subcommand::dump: dump_device(link, job, observer, result); break;
    case Subcommand::info:
        result.firmware = printable(QueryFirmware(session));
        result.addresses_done = result.total;
        break;
    case Subcommand::ports: break;
    }
    if (result.stopped) {
        result.stopped_at = result.addresses_done;  // the address that was next
        result.status = exit_interrupted;
    }
}

std::string outcome_text(const JobResult& r) {
    if (!r.problem.empty()) return r.problem;
    if (r.stopped) return "stopped at " + hex4(r.stopped_at.value_or(0));
    return r.status == exit_done ? "done" : "failed";
}

}  // namespace

std::string type_text(const DeviceTypeInfo& type) {
    return std::string(type.name) + " (" + std::to_string(type.end_address + 1) + " bytes)";
}

std::string dump_line(int address, const std::vector<int>& answers) {
    std::string line = hex4(address).substr(0, 4) + " - ";
    std::string text;
    char cell[16];
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (i == 8) line += ' ';
        const int value = answers[i];
        if (value < 0) {
            line += "-- ";
        } else {
            std::snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned>(value));
            line += cell;
        }
        text += value > 31 && value < 127 ? static_cast<char>(value) : '.';
    }
    return line + " " + text;
}

JobResult run_device_job(PortTarget& target, const DeviceJob& job, ProgressBoard& board, std::size_t slot) {
    JobResult result;
    result.port = target.port();
    result.total = job.type.end_address + 1;
    try {
        if (target.mapping().empty()) {
            result.status = exit_file_or_port;
            result.problem = "leads nowhere (mapped to none)";
            target.close();
            board.finish(slot, 0, result.problem);
            return result;
        }
        try {
            target.open_link();
        } catch (const Failure& f) {
            // No DSR within the open time-out: a controller with nothing behind it.
            result.status = f.text() == failure_text::device_timeout ? exit_no_box : exit_file_or_port;
            result.problem = f.text() + " (" + f.place() + ")";
        }
        if (result.problem.empty()) {
            Session& session = target.session();
            send_mode(session, job.type);
            const int hardware_answer = hardware_check(session);
            if (hardware_answer == no_answer) {
                result.status = exit_no_box;
                result.problem = "no box answered";
            } else {
                FastLinkOffer fast_link{.rate = target.fast_line_rate()};
                NoteHardwareAnswer(fast_link, hardware_answer);
                JobObserver observer(board, slot, job.interrupted);
                board.start(slot, target.clock(), result.total);
                run_pass(target, job, fast_link, observer, result);
                result.link = link_used(fast_link);
            }
        }
    } catch (const Failure& f) {
        result.status = exit_file_or_port;
        result.problem = f.text() + " (" + f.place() + ")";
    } catch (const Terminated& t) {
        result.status = 128 + t.signal_number();
        result.problem = "terminated by signal " + std::to_string(t.signal_number());
    }
    target.close();
    board.finish(slot, result.addresses_done, outcome_text(result));
    return result;
}

}  // namespace cobaltine::cli
