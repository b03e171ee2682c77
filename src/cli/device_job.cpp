#include "cli/device_job.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/addressing_mode.hpp"
#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "app/startup.hpp"
#include "cli/box_chip_probe.hpp"
#include "cli/bus_chip_probe.hpp"
#include "cli/exit_status.hpp"
#include "cli/failure_message.hpp"
#include "cli/hex_text.hpp"
#include "cli/pass_run.hpp"
#include "cli/subcommand.hpp"
#include "cli/type_check.hpp"
#include "link/box_handshake.hpp"
#include "link/pass_link.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "services/serial_port.hpp"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine::cli {

namespace {

std::string link_used(const FastLinkOffer& fast_link) {
    if (fast_link.refused_mode) return "plain";  // the box serves no frames in the type's mode
    if (fast_link.fallen_back) return "fell back to 9600";
    return fast_link.offered() && fast_link.port_rate == FastLinkOffer::PortRate::takes ? "fast" : "plain";
}

std::string stopped_answering(std::string_view who, int address) {
    return std::string(who) + " stopped answering at " + address_text(address);
}

std::string fault_text(const LinkFault& fault) {
    switch (fault.kind) {
    case LinkFault::Kind::stopped_answering: return stopped_answering("the box", fault.address);
    case LinkFault::Kind::chip_stopped_answering: return stopped_answering("the chip", fault.address);
    case LinkFault::Kind::out_of_turn: return "the box answered out of turn at " + address_text(fault.address);
    case LinkFault::Kind::no_chip: return "no chip answers";
    }
    return {};
}

void run_pass(PortTarget& target, const DeviceJob& job, FastLinkOffer& fast_link, JobObserver& observer,
              JobResult& result) {
    PassLink link{target.link(), target.clock(), target.speaker(), job.type,         {}, 0, &fast_link,
                  true,          std::nullopt,   job.range,        target.resolved()};
    observer.link_fault = [&link] { return link.fault.has_value(); };
    PassRun run{link, job, observer};
    if (const auto pass = job.pass ? job.pass : row_of(job.command).pass) pass(run, result);
    if (link.fault) {
        result.stopped = false;
        result.status = exit_device_failed;
        result.problem = fault_text(*link.fault);
        return;
    }
    if (result.stopped) {
        result.stopped_at = result.next_address;
        result.status = exit_interrupted;
    }
}

// The progress line's last word; the report gives a problem's cause, once.
std::string outcome_text(const JobResult& r) {
    if (!r.problem.empty()) return "failed";
    if (r.stopped) return "stopped at " + address_text(r.stopped_at.value_or(0));
    return r.status == exit_done ? "done" : "failed";
}

// The type's addressing mode, as the handshake sent it before the type check.
void send_mode(PortTarget& target, const DeviceTypeInfo& type) {
    target.send(wire::cmd_type);
    target.send(std::string(1, static_cast<char>(addressing_mode_byte(type.type))));
}

// The type check before the pass (type_check.hpp) over the plain commands or the adapter's bus;
// true when it stops the pass, its words in result.problem. The mode and the first select go
// out again, so the pass starts as it would have. Its bus transfers tried again are added to
// the pass's in transfers_retried.
bool type_check_stops(PortTarget& target, const DeviceJob& job, JobResult& result, int& transfers_retried) {
    const TypeCheckUse use = row_of(job.command).type_check;
    if (use == TypeCheckUse::none || job.force) return false;
    BoxChipProbe box_probe(target);
    Target resolved = target.resolved();
    std::optional<BusChipProbe> bus_probe;
    if (auto* bus = std::get_if<BusLine>(&resolved)) bus_probe.emplace(bus->adapter);
    const TypeCheck check = check_type(bus_probe ? static_cast<ChipProbe&>(*bus_probe) : box_probe, job.type);
    if (bus_probe) transfers_retried = bus_probe->transfers_retried();
    send_mode(target, job.type);
    target.send(std::string{static_cast<char>(wire::cmd_select), static_cast<char>(wire::select_base)});
    if (check.verdict == TypeCheck::Verdict::fits) return false;
    const std::string text =
        check.verdict == TypeCheck::Verdict::answers_otherwise ? check.text + ": " + type_check_advice : check.text;
    if (check.verdict == TypeCheck::Verdict::answers_otherwise && use == TypeCheckUse::stops) {
        result.problem = text;
        return true;
    }
    (check.verdict == TypeCheck::Verdict::answers_otherwise ? result.type_check : result.type_check_untold) = text;
    return false;
}

}  // namespace

JobResult run_device_job(PortTarget& target, const DeviceJob& job, ProgressBoard& board, std::size_t slot) {
    JobResult result;
    result.port = target.port();
    result.total = job.range.size();
    try {
        if (target.mapping().empty()) {
            result.status = exit_status_for(FailureKind::unavailable);
            result.problem = "leads nowhere (mapped to none)";
            target.close();
            board.finish(slot, 0, job.range.first, result.problem);
            return result;
        }
        // no DSR within the open time-out: a timeout, a controller with nothing behind it
        if (!target.link_open()) target.open_link();
        {
            int checked_retries = 0;
            const int hardware_answer = BoxHandshake(
                target.link(), target.clock(),
                {.command_line_type = &job.type, .fast_line_rate = target.fast_line_rate(), .catch_up = {}});
            FastLinkOffer fast_link{.rate = target.fast_line_rate()};
            NoteHardwareAnswer(fast_link, hardware_answer);
            // Whether the port takes the fast rate is tried now, while the line is idle: the
            // type check's last bytes get no answer, and a rate changed under them before the
            // box has read them off a pseudo-terminal reaches it as bytes at the wrong rate.
            if (hardware_answer != no_answer) FastLinkReady(fast_link, target.link());
            if (hardware_answer == no_answer) {
                result.status = exit_status_for(FailureKind::timeout);
                result.problem = "no box answered";
            } else if (type_check_stops(target, job, result, checked_retries)) {
                result.status = exit_device_failed;
            } else {
                result.box_speaks_fast_link = fast_link.box_speaks;
                if (job.before_pass) job.before_pass();
                JobObserver observer(board, slot, job.interrupted);
                observer.counted_from = job.range.first;
                board.start(slot, target.clock(), result.total, job.range.first);
                run_pass(target, job, fast_link, observer, result);
                result.transport.transfers_retried += checked_retries;
                result.link = link_used(fast_link);
            }
        }
    } catch (const Failure& f) {
        result.status = exit_status_for(f.kind());
        result.problem = failure_message(f);
    } catch (const Terminated& t) {
        result.status = exit_status_of_signal(t.signal_number());
        result.problem = "terminated by signal " + std::to_string(t.signal_number());
    }
    if (!job.keep_link_open) target.close();
    // Where the pass got to on the chip, for a pass that tells it; else as far on from the first.
    const int reached =
        result.next_address > job.range.first ? result.next_address : job.range.first + result.addresses_done;
    board.finish(slot, result.addresses_done, reached, outcome_text(result));
    return result;
}

}  // namespace cobaltine::cli
