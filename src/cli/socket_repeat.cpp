#include "cli/socket_repeat.hpp"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "adapters/registry/adapter_registry.hpp"
#include "cli/exit_status.hpp"
#include "cli/job_report.hpp"
#include "cli/pass_run.hpp"
#include "cli/progress_board.hpp"
#include "cli/subcommand.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine::cli {

namespace {

// A few looks a second; each is a whole exchange with the box, so no faster.
constexpr std::chrono::milliseconds look_interval{250};

// Whether a chip acknowledges its select: the fast link's status frame says it, a direct
// adapter sees it on the bus; either way the link's fault tells "no chip answers".
void presence_pass(PassRun& run, JobResult& result) {
    const auto transport = MakeChipTransport(run.link, PassKind::read);
    transport->begin();
    if (!run.link.fault) result.addresses_done = static_cast<int>(transport->read(0, 1, {}).size());
    transport->end();
}

// One socket's chips, one after the other.
class Socket {
public:
    Socket(PortTarget& target, const DeviceJob& job, ProductionRun& production, const CliRequest& request,
           CliContext& context, std::mutex& output, std::mutex& keyboard)
        : target_(target),
          job_(job),
          production_(production),
          request_(request),
          context_(context),
          output_(output),
          keyboard_(keyboard) {}

    void run() {
        job_.keep_link_open = true;
        run_chips();
        target_.close();
    }

private:
    void run_chips() {
        sees_acknowledge_ = adapters::is_adapter_mapping(target_.mapping());
        for (int chip = 1; !over(); ++chip) {
            if (!wait_for_chip(chip)) return;
            ProgressBoard board(context_.err, request_.quiet ? ProgressStyle::none : ProgressStyle::lines,
                                {target_.port()});
            const JobResult result = production_.run_chip(target_, job_, board, 0, true);
            board.close();
            if (result.link == "fast") sees_acknowledge_ = true;
            report(chip, result);
            if (result.stopped) return;
            if (sees_acknowledge_ && !wait_until_taken_out()) return;
        }
    }

    bool over() const { return job_.interrupted() || production_.ended(); }

    void say(const std::string& line, bool bell = false) {
        const std::lock_guard lock(output_);
        context_.out << target_.port() << ": " << line << "\n" << std::flush;
        if (bell && context_.err_is_terminal) context_.err << '\a' << std::flush;
    }

    // true: a chip answers in the socket. The first look also learns whether the link can tell.
    bool chip_answers() {
        DeviceJob look = job_;
        look.pass = presence_pass;
        look.before_pass = {};
        ProgressBoard quiet(context_.err, ProgressStyle::none, {target_.port()});
        const JobResult result = run_device_job(target_, look, quiet, 0);
        if (result.link == "fast") sees_acknowledge_ = true;
        return result.problem.empty() && result.status == exit_done;
    }

    bool pause() {
        if (over()) return false;
        target_.clock().sleep_until(target_.clock().now() + look_interval);
        return !over();
    }

    bool wait_for_chip(int chip) {
        if (chip == 1) chip_answers();  // whether this link sees the acknowledge at all
        if (!sees_acknowledge_) return wait_for_enter(chip);
        say("waiting for chip " + std::to_string(chip));
        while (!chip_answers())
            if (!pause()) return false;
        return !over();
    }

    bool wait_until_taken_out() {
        say("take the chip out");
        while (chip_answers())
            if (!pause()) return false;
        return true;
    }

    // The plain box: the operator says when the next chip is in. Sockets that wait take the
    // lines in turn.
    bool wait_for_enter(int chip) {
        say("put chip " + std::to_string(chip) + " in and press Enter");
        const std::lock_guard lock(keyboard_);
        for (;;) {
            if (over()) return false;
            pollfd in{STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&in, 1, static_cast<int>(look_interval.count()));
            if (ready <= 0) continue;  // the time to look at Ctrl+C again, or a signal
            char byte = 0;
            if (::read(STDIN_FILENO, &byte, 1) != 1) return false;  // input at its end: no more chips
            if (byte == '\n') return !over();
        }
    }

    void report(int chip, const JobResult& result) {
        std::string line = "chip " + std::to_string(chip) + (result.status == exit_done ? " passed" : " failed");
        if (result.status != exit_done) line += ": " + summary(request_, result);
        say(line, true);
    }

    PortTarget& target_;
    DeviceJob job_;
    ProductionRun& production_;
    const CliRequest& request_;
    CliContext& context_;
    std::mutex& output_;
    std::mutex& keyboard_;
    bool sees_acknowledge_ = false;
};

std::string serials_text(const std::vector<std::uint64_t>& serials) {
    if (serials.empty()) return "none";
    std::string text;
    for (const std::uint64_t n : serials) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

}  // namespace

int run_repeat(const CliRequest& request, const std::vector<std::unique_ptr<PortTarget>>& targets, const DeviceJob& job,
               ProductionRun& production, CliContext& context) {
    std::mutex output;
    std::mutex keyboard;
    std::vector<std::thread> threads;
    for (const auto& target : targets)
        threads.emplace_back(
            [&, port = target.get()] { Socket(*port, job, production, request, context, output, keyboard).run(); });
    for (std::thread& t : threads) t.join();
    const ProductionRun::Tally tally = production.tally();
    if (request.json) {
        nlohmann::ordered_json object;
        object["command"] = std::string(row_of(request.command).name);
        object["repeat"] = true;
        object["passed"] = tally.passed;
        object["failed"] = tally.failed;
        object["serials"] = tally.serials;
        context.out << object.dump(2) << "\n";
    } else {
        context.out << "summary: " << tally.passed << " passed, " << tally.failed
                    << " failed; serial numbers given: " << serials_text(tally.serials) << "\n";
    }
    if (tally.failed > 0 || production.ended()) return exit_device_failed;
    return exit_done;
}

}  // namespace cobaltine::cli
