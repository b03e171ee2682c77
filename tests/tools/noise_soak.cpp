// cobaltine-noise-soak: seeded random device passes of the command line for a given time:
// half through cobaltine-noise-proxy with random line faults against each fast box, half on
// the direct adapters' model places with transfers that fail at random; then a table of the
// outcomes per box and per adapter. Pass N of a seed is always the same pass (box or adapter,
// command, type, rate, chip, file and faults), so that any pass can be run again with --pass.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/adapter_fault_pass.hpp"
#include "support/box_server.hpp"
#include "support/noise_pass.hpp"

namespace {

using namespace cobaltine::testing;
using Clock = std::chrono::steady_clock;

constexpr const char* usage_text =
    R"(Usage: cobaltine-noise-soak [--seconds N] [--seed S] [--jobs J] [--log FILE] [--pass N]

Runs seeded random passes for N seconds (default 600), J at a time (default 4), and prints
a table of the outcomes per box and per adapter. Half the passes (read, program, verify,
erase, blank on random types and rates, with random faults on the line) go against the
emulator and the firmware in simulation (when this build has it); the other half (program,
verify, read) go to the direct adapters' models, i2c:model and ch341a:model, with a random
share of their transfers failing (faults=SEED:RATE). Every pass is written to FILE. A pass
still running when the time is up is stopped and counted apart. --pass N runs pass N of the
seed alone and tells all about it.
)";

const char* const types[] = {"24c00", "24c01", "24c02", "24c04", "24c08", "24c16", "24c32"};
const char* const rates[] = {"", ",fast=250000", ",fast=500000", ",fast=1000000"};
const char* const kinds[] = {"flip", "drop", "insert", "duplicate", "delay", "cut", "late"};
const char* const aims[] = {"hello",   "enter",   "enter_answer",   "fallback",
                            "plain_w", "plain_r", "plain_w_answer", "plain_r_answer"};
// A late byte waits for one the other way: the box sends nothing unasked, so toward the box
// it would only be a cut for ever.
const char* const answer_aims[] = {"hello", "enter_answer", "plain_w_answer", "plain_r_answer"};

std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

template <typename T, std::size_t N>
const T& pick(std::mt19937_64& random, const T (&choices)[N]) {
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

int between(std::mt19937_64& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

std::string random_bytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(between(random, 0, 255));
    return bytes;
}

std::string random_fault(std::mt19937_64& random, std::size_t size) {
    const std::string kind = pick(random, kinds);
    std::string fault = kind;
    const int place = between(random, 0, 19);
    if (place < 10) {
        const std::string aim = kind == "late" ? pick(random, answer_aims) : pick(random, aims);
        fault += ",aim=" + aim;
        const bool plain = aim.starts_with("plain");
        const int nth = plain ? between(random, 1, static_cast<int>(size)) : between(random, 1, 2);
        if (nth > 1) fault += ",nth=" + std::to_string(nth);
        const int offset = between(random, 0, aim == "fallback" ? 12 : 3);
        if (offset > 0) fault += ",offset=" + std::to_string(offset);
    } else if (place < 17) {
        const bool to_box = kind != "late" && between(random, 0, 1) == 0;
        // Up to about the bytes of the pass's fast replies, or of its plain commands.
        fault += ",at=" + std::to_string(between(random, 0, static_cast<int>(size + size / 8 + 16)));
        fault += to_box ? ",dir=to_box" : ",dir=to_program";
    } else {
        char p[32];
        std::snprintf(p, sizeof p, ",p=%.4f", std::uniform_real_distribution<double>(0.0005, 0.005)(random));
        fault += p;
        fault += kind != "late" && between(random, 0, 1) ? ",dir=to_box" : ",dir=to_program";
    }
    if (kind == "insert") fault += ",count=" + std::to_string(between(random, 1, 6));
    else if (kind != "cut" && kind != "late" && between(random, 0, 3) == 0)
        fault += ",count=" + std::to_string(between(random, 2, 4));
    if (kind == "delay") fault += ",ms=" + std::to_string(between(random, 5, 300));
    if (kind == "cut")
        fault += between(random, 0, 19) == 0 ? ",ms=forever" : ",ms=" + std::to_string(between(random, 20, 2000));
    return fault;
}

NoisePass random_pass(std::uint64_t seed, std::uint64_t number, bool firmware_too) {
    std::mt19937_64 random(mixed(seed ^ mixed(number)));
    NoisePass pass;
    pass.seed = mixed(seed + number);
    pass.firmware = firmware_too && number % 2 == 1;
    const PassCommand commands[] = {PassCommand::read, PassCommand::program, PassCommand::verify, PassCommand::erase,
                                    PassCommand::blank};
    pass.command = pick(random, commands);
    pass.type = pick(random, types);
    pass.port_options = pick(random, rates);
    const std::size_t size = type_size(pass.type);
    pass.chip = random_bytes(random, size);
    if (pass.command == PassCommand::program) pass.image = random_bytes(random, size);
    if (pass.command == PassCommand::verify) {
        pass.image = pass.chip;
        if (between(random, 0, 7) == 0) {
            for (char& b : pass.image) b = static_cast<char>(~b);
        } else {
            for (int n = between(random, 0, 3); n > 0; --n)
                pass.image[static_cast<std::size_t>(between(random, 0, static_cast<int>(size) - 1))] ^= 0x5A;
        }
    }
    if (pass.command == PassCommand::blank) {
        pass.chip.assign(size, '\xFF');
        if (between(random, 0, 1))
            pass.chip[static_cast<std::size_t>(between(random, 0, static_cast<int>(size) - 1))] = 0;
    }
    // A quarter of the passes fall back first, so that the plain commands meet faults too.
    if (between(random, 0, 3) == 0) pass.faults = {"drop,aim=enter,nth=1", "drop,aim=enter,nth=2"};
    for (int n = between(random, 1, 3); n > 0; --n) pass.faults.push_back(random_fault(random, size));
    // Room for the whole pass over the plain commands at 9600 baud, and their retries.
    pass.deadline = std::chrono::milliseconds(20000 + static_cast<long>(size) * 12);
    return pass;
}

const char* const adapters[] = {"i2c", "ch341a"};
const char* const adapter_types[] = {"24c01", "24c02", "24c04",  "24c08",  "24c16",
                                     "24c32", "24c64", "24c128", "24c256", "24c512"};

// Passes 0 and 1 of every four are line passes (pass 1 on the firmware), as they always were.
bool is_adapter_pass(std::uint64_t number) { return number % 4 >= 2; }

AdapterFaultPass random_adapter_pass(std::uint64_t seed, std::uint64_t number) {
    std::mt19937_64 random(mixed(seed ^ mixed(number)));
    AdapterFaultPass pass;
    pass.adapter = adapters[number % 2];
    pass.fault_seed = mixed(seed + number) % 1000000000;
    const PassCommand commands[] = {PassCommand::read, PassCommand::program, PassCommand::verify};
    pass.command = pick(random, commands);
    pass.type = pick(random, adapter_types);
    const std::size_t size = type_size(pass.type);
    pass.chip = random_bytes(random, size);
    if (pass.command == PassCommand::program) pass.image = random_bytes(random, size);
    if (pass.command == PassCommand::verify) {
        pass.image = pass.chip;
        for (int n = between(random, 0, 3); n > 0; --n)
            pass.image[static_cast<std::size_t>(between(random, 0, static_cast<int>(size) - 1))] ^= 0x5A;
    }
    // From one transfer in 100000 to one in 50, evenly on a log scale, so that some passes
    // meet no fault, most a few, and some many.
    pass.fault_rate = std::pow(10.0, std::uniform_real_distribution<double>(-5.0, std::log10(0.02))(random));
    // The whole pass at 100 kHz with its write cycles is well under a second per 4 KB; a
    // time-out fault costs a second of its own.
    pass.deadline = std::chrono::milliseconds(30000 + static_cast<long>(size));
    return pass;
}

// ", link fell back to 9600", as the JSON of the pass says.
std::string link_of(const std::string& json) {
    const std::string key = "\"link\": \"";
    const std::size_t at = json.find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    return ", link " + json.substr(start, json.find('"', start) - start);
}

struct Tally {
    std::map<NoiseOutcome, int> outcomes;
    int unfinished = 0;
    int rig_errors = 0;  // the box or the proxy did not come up: no outcome of the program's
};

void print_table(std::ostream& out, const char* what, const std::map<std::string, Tally>& tallies) {
    out << "| " << what << " | passes | right | failed plainly | wrong data | hang | crash |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (const auto& [box, tally] : tallies) {
        int passes = 0;
        for (const auto& [outcome, n] : tally.outcomes) passes += n;
        out << "| " << box << " | " << passes;
        for (const NoiseOutcome outcome : noise_outcomes) {
            const auto found = tally.outcomes.find(outcome);
            out << " | " << (found == tally.outcomes.end() ? 0 : found->second);
        }
        out << " |\n";
    }
    for (const auto& [box, tally] : tallies)
        if (tally.unfinished > 0)
            out << box << ": " << tally.unfinished << " passes still running at the end, not counted\n";
}

// The soak runs in a process group of its own under this supervisor, so that Ctrl+C or a
// SIGTERM ends it with every box, proxy and program it started. Returns in the soak's
// process only; the supervisor exits with the soak's status.
void supervise() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&ending, s);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    const pid_t soak = ::fork();
    if (soak < 0) {
        std::perror("cobaltine-noise-soak: fork");
        std::exit(1);
    }
    if (soak == 0) {
        ::setpgid(0, 0);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    ::setpgid(soak, soak);
    for (;;) {
        int arrived = 0;
        sigwait(&ending, &arrived);
        if (arrived != SIGCHLD) ::kill(-soak, SIGTERM);
        int status = 0;
        if (::waitpid(soak, &status, arrived == SIGCHLD ? WNOHANG : 0) == soak)
            std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

}  // namespace

int main(int argc, char** argv) {
    long seconds = 600;
    std::uint64_t seed = 1;
    int jobs = 4;
    std::string log_path = "soak.log";
    long only = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::cout << usage_text;
            return 0;
        }
        if (arg == "--seconds" && has_value) seconds = std::stol(argv[++i]);
        else if (arg == "--seed" && has_value) seed = std::stoull(argv[++i]);
        else if (arg == "--jobs" && has_value) jobs = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--log" && has_value) log_path = argv[++i];
        else if (arg == "--pass" && has_value) only = std::stol(argv[++i]);
        else {
            std::cerr << "cobaltine-noise-soak: bad argument " << arg << "\n" << usage_text;
            return 2;
        }
    }
    supervise();
    const bool firmware_too = avr_box_available();

    if (only >= 0 && is_adapter_pass(static_cast<std::uint64_t>(only))) {
        const AdapterFaultPass pass = random_adapter_pass(seed, static_cast<std::uint64_t>(only));
        const NoiseResult result = run_adapter_fault_pass(pass);
        std::cout << adapter_fault_text(pass) << "\n"
                  << outcome_name(result.verdict.outcome) << ": " << result.verdict.why << " (exit " << result.status
                  << ")\nstandard error:\n"
                  << result.err;
        return 0;
    }
    if (only >= 0) {
        const NoisePass pass = random_pass(seed, static_cast<std::uint64_t>(only), firmware_too);
        const NoiseResult result = run_noise_pass(pass);
        std::cout << pass_text(pass) << "\n"
                  << outcome_name(result.verdict.outcome) << ": " << result.verdict.why << " (exit " << result.status
                  << ")\nfaults made:\n"
                  << result.faults << "standard error:\n"
                  << result.err;
        return 0;
    }

    std::ofstream log(log_path);
    std::mutex mutex;
    std::map<std::string, Tally> tallies;
    tallies["emulator"];
    if (firmware_too) tallies["firmware"];
    std::map<std::string, Tally> adapter_tallies;
    for (const char* adapter : adapters) adapter_tallies[std::string(adapter) + ":model"];
    std::atomic<std::uint64_t> next{0};
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
        workers.emplace_back([&] {
            while (Clock::now() < end) {
                const std::uint64_t number = next++;
                const bool on_adapter = is_adapter_pass(number);
                NoisePass pass = random_pass(seed, number, firmware_too);
                AdapterFaultPass adapter_pass = random_adapter_pass(seed, number);
                std::chrono::milliseconds& deadline = on_adapter ? adapter_pass.deadline : pass.deadline;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
                const bool cut_by_the_end = left < deadline;
                deadline = std::min(deadline, std::max(left, std::chrono::milliseconds(1)));
                NoiseResult result;
                std::string rig_error;
                try {
                    result = on_adapter ? run_adapter_fault_pass(adapter_pass) : run_noise_pass(pass);
                } catch (const std::exception& e) {
                    rig_error = e.what();
                }
                const bool unfinished = cut_by_the_end && result.verdict.outcome == NoiseOutcome::hang;
                std::lock_guard lock(mutex);
                Tally& tally = on_adapter ? adapter_tallies[adapter_pass.adapter + ":model"]
                                          : tallies[pass.firmware ? "firmware" : "emulator"];
                std::string said;
                if (!rig_error.empty()) {
                    ++tally.rig_errors;
                    said = "rig error (" + rig_error + ")";
                } else if (unfinished) {
                    ++tally.unfinished;
                    said = "unfinished";
                } else {
                    ++tally.outcomes[result.verdict.outcome];
                    said = std::string(outcome_name(result.verdict.outcome)) + " (" + result.verdict.why +
                           (result.status >= 0 ? ", exit " + std::to_string(result.status) : "") + ")";
                }
                log << "pass " << number << ": " << said << link_of(result.out) << ": "
                    << (on_adapter ? adapter_fault_text(adapter_pass) : pass_text(pass)) << "\n";
                if (!result.faults.empty()) log << result.faults;
                log.flush();
            }
        });
    for (std::thread& t : workers) t.join();
    std::cout << "Soak of " << seconds << " s, seed " << seed << ", " << jobs << " at a time (every pass in "
              << log_path << "; run one again with --seed " << seed << " --pass N):\n\n";
    std::cout << "Line noise, per box:\n\n";
    print_table(std::cout, "box", tallies);
    std::cout << "\nTransfers failing at random, per adapter:\n\n";
    print_table(std::cout, "adapter", adapter_tallies);
    return 0;
}
