// The device passes on their own, as the command line drives them: no screen, an observer
// that records, and the results the menu does not show (every difference, a stop, the
// missing answers).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/passes.hpp"
#include "support/device_rig.hpp"
#include "support/log_line.hpp"

namespace cobaltine::testing {
namespace {

std::string pattern(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 29 + 3) & 0xFF);
    return s;
}

// Records the calls; stops once stop_after addresses were reported done.
class Recorder final : public DumpObserver {
public:
    explicit Recorder(int stop_after = -1) : stop_after_(stop_after) {}
    void started() override { calls.push_back("started"); }
    void at_address(int address) override { calls.push_back("at " + std::to_string(address)); }
    bool stop_requested() override { return ++done_ == stop_after_; }
    void sent(int address) override { calls.push_back("sent " + std::to_string(address)); }
    void answer(int address, int value) override { answers.push_back({address, value}); }
    std::vector<std::string> calls;
    std::vector<std::pair<int, int>> answers;

private:
    int stop_after_;
    int done_ = 0;
};

class VerifyRecorder final : public VerifyObserver {
public:
    explicit VerifyRecorder(Recorder& calls, bool go_on) : calls_(calls), go_on_(go_on) {}
    void started() override { calls_.started(); }
    void at_address(int address) override { calls_.at_address(address); }
    bool stop_requested() override { return calls_.stop_requested(); }
    bool on_difference(const CheckFailure& d) override {
        differences.push_back(d);
        return go_on_;
    }
    std::vector<CheckFailure> differences;

private:
    Recorder& calls_;
    bool go_on_;
};

// The box of a device rig (started, type selected) behind a pass link of its own, with no
// catch-up: nothing of the pass can reach the screen.
struct PassBench {
    explicit PassBench(DeviceSetup setup) : dev(std::move(setup)), mark(dev.rig.log_lines().size()) {}
    PassLink link() {
        return PassLink{dev.rig.channels->serial(),
                        dev.rig.clock,
                        dev.rig.speaker,
                        device_type_info(dev.rig.session.state.device_type),
                        {}};
    }
    std::vector<std::string> log() const {
        std::vector<std::string> lines = dev.rig.log_lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(mark));
        return lines;
    }
    DeviceRig dev;
    std::size_t mark;
};

TEST(DevicePasses, EachPassStopsWhereItsObserverAsksAndSendsNothingMore) {
    const std::string chip = std::string(16, '\xFF');
    for (const char* pass : {"blank", "read", "write", "verify", "dump"}) {
        PassBench bench({.type = DeviceType::c24c00, .chip = chip});
        PassLink link = bench.link();
        Recorder recorder(3);
        VerifyRecorder verify(recorder, false);
        const std::size_t refreshes = bench.dev.rig.terminal.refreshes();
        int done = 0;
        bool stopped = false;
        const std::string name = pass;
        if (name == "blank") {
            const BlankResult r = BlankCheckPass(link, recorder);
            done = r.addresses_done, stopped = r.stopped;
        } else if (name == "read") {
            const ReadResult r = ReadPass(
                link, [](int, int) {}, recorder);
            done = r.addresses_done, stopped = r.stopped;
        } else if (name == "write") {
            const WriteResult r = WriteAndCheckPass(
                link, [](int) { return 0xFF; }, recorder);
            done = r.addresses_done, stopped = r.stopped;
        } else if (name == "verify") {
            const VerifyResult r = VerifyPass(
                link, [](int) { return 0xFF; }, verify);
            done = r.addresses_done, stopped = r.stopped;
        } else {
            done = DumpPass(link, recorder);
            stopped = true;
        }
        EXPECT_EQ(done, 3) << pass;
        EXPECT_TRUE(stopped) << pass;
        const std::vector<std::string> log = bench.log();
        ASSERT_EQ(log.size(), 4u) << pass;  // the block reset and three addresses
        EXPECT_EQ(log[0], sent('C', 0xA0).no_answer()) << pass;
        EXPECT_EQ(log[3].substr(0, 5), name == "write" ? "57 02" : "52 02") << pass;
        EXPECT_EQ(recorder.calls.front(), "started") << pass;
        EXPECT_EQ(bench.dev.rig.terminal.refreshes(), refreshes) << pass << ": a pass draws nothing";
    }
}

TEST(DevicePasses, AStopAskedAtTheLastAddressIsNoStop) {
    PassBench bench({.type = DeviceType::c24c00});
    PassLink link = bench.link();
    Recorder recorder(16);
    const BlankResult r = BlankCheckPass(link, recorder);
    EXPECT_EQ(r.addresses_done, 16);
    EXPECT_FALSE(r.stopped);
    EXPECT_FALSE(r.first_not_blank);
}

TEST(DevicePasses, VerifyCanGoOnPastEveryDifference) {
    std::string chip = pattern(16);
    std::string expected = chip;
    for (std::size_t a : {0u, 6u, 15u}) expected[a] = static_cast<char>(~expected[a]);
    PassBench bench({.type = DeviceType::c24c00, .chip = chip});
    PassLink link = bench.link();
    Recorder recorder;
    VerifyRecorder verify(recorder, true);
    const VerifyResult r = VerifyPass(
        link, [&expected](int a) { return static_cast<unsigned char>(expected[static_cast<std::size_t>(a)]); }, verify);
    EXPECT_EQ(r.differences, 3u);
    EXPECT_EQ(r.addresses_done, 16);
    ASSERT_TRUE(r.first_difference);
    EXPECT_EQ(r.first_difference->address, 0);
    ASSERT_EQ(verify.differences.size(), 3u);
    const CheckFailure& at6 = verify.differences[1];
    EXPECT_EQ(at6.address, 6);
    EXPECT_EQ(at6.last_answer, static_cast<unsigned char>(chip[6]));
    EXPECT_EQ(at6.expected, static_cast<unsigned char>(expected[6]));
    // Address 0 is read twice, every later difference three times, every equal address once.
    std::size_t reads = 0;
    for (const std::string& line : bench.log()) reads += line.starts_with("52 ");
    EXPECT_EQ(reads, 2u + 3u + 3u + 13u);
    const std::vector<std::string> at_6(recorder.calls.begin() + 1 + 2 + 5, recorder.calls.begin() + 1 + 2 + 5 + 3);
    EXPECT_EQ(at_6, (std::vector<std::string>{"at 6", "at 6", "at 6"}));
}

// As the command line's observer: verify goes on past every difference, and a stop (Ctrl+C)
// comes while an address is being tried again. Whatever the link, the pass ends within one
// RetryPause of it, with the address in hand not done.
TEST(DevicePasses, AStopDuringAConfirmationEndsThePassWithinOnePause) {
    class Interrupted final : public VerifyObserver {
    public:
        // The at_address call at which the stop comes: the fast link tells an address of its
        // run only when it is tried again, the plain link before each try.
        Interrupted(VirtualClock& clock, int at, int call) : clock_(clock), at_(at), call_(call) {}
        void at_address(int address) override {
            if (address == at_ && ++calls_ == call_) stop_at = clock_.now();
        }
        bool stop_requested() override {
            if (stop_at && !seen_at) seen_at = clock_.now();
            return stop_at.has_value();
        }
        bool on_difference(const CheckFailure&) override { return true; }
        std::optional<Instant> stop_at;
        std::optional<Instant> seen_at;

    private:
        VirtualClock& clock_;
        int at_;
        int call_;
        int calls_ = 0;
    };
    // 24C02; verify expects 00h of a blank chip, Program meets a stuck cell.
    for (const bool fast : {false, true}) {
        for (const char* pass : {"verify", "write"}) {
            SCOPED_TRACE(std::string(pass) + (fast ? " fast" : " plain"));
            const bool verify = pass == std::string("verify");
            PassBench bench(
                {.type = DeviceType::c24c02, .box_options = std::string(fast ? "fast," : "") + "stuck=5:0x5A"});
            PassLink link = bench.link();
            link.fast_link = &bench.dev.rig.session.state.fast_link;
            Interrupted observer(bench.dev.rig.clock, 5, fast ? 1 : 2);  // the first repeat
            int done = 0;
            bool stopped = false;
            if (verify) {
                const VerifyResult r = VerifyPass(
                    link, [](int) { return 0x00; }, observer);
                done = r.addresses_done, stopped = r.stopped;
            } else {
                const WriteResult r = WriteAndCheckPass(
                    link, [](int) { return 0x11; }, observer);
                done = r.addresses_done, stopped = r.stopped;
                EXPECT_FALSE(r.failure);
            }
            if (!observer.stop_at || !observer.seen_at) {
                ADD_FAILURE() << "no stop asked after it came";
                continue;
            }
            EXPECT_TRUE(stopped);
            EXPECT_EQ(done, 5);
            const Duration retry_pause = 10 * clock_tick;
            EXPECT_LE(*observer.seen_at - *observer.stop_at, retry_pause);
            EXPECT_LE(bench.dev.rig.clock.now() - *observer.stop_at, retry_pause + std::chrono::milliseconds(1));
        }
    }
}

TEST(DevicePasses, ResultsNameWhatFailedAndWhatWasMissing) {
    {
        SCOPED_TRACE("read: the box falls silent after two reads");
        PassBench bench(
            {.type = DeviceType::c24c00, .box_options = DeviceRig::drop_after_run_commands(3), .chip = pattern(16)});
        PassLink link = bench.link();
        Recorder recorder;
        std::vector<int> answers;
        const ReadResult r = ReadPass(
            link, [&answers](int, int answer) { answers.push_back(answer); }, recorder);
        EXPECT_EQ(r.addresses_done, 16);
        EXPECT_EQ(r.missing, 14u);
        EXPECT_EQ(r.first_missing, 2);
        ASSERT_EQ(answers.size(), 16u);
        EXPECT_EQ(answers[1], static_cast<unsigned char>(pattern(16)[1]));
        EXPECT_EQ(answers[2], no_answer);
    }
    {
        SCOPED_TRACE("blank check: the first byte that is not FFh");
        std::string chip(16, '\xFF');
        chip[9] = '\x42';
        PassBench bench({.type = DeviceType::c24c00, .chip = chip});
        PassLink link = bench.link();
        Recorder recorder;
        const BlankResult r = BlankCheckPass(link, recorder);
        EXPECT_EQ(r.first_not_blank, 9);
        EXPECT_EQ(r.answer, 0x42);
        EXPECT_EQ(r.addresses_done, 9);
    }
    {
        SCOPED_TRACE("write: a stuck cell in the second block of a 24C04");
        PassBench bench({.type = DeviceType::c24c04, .box_options = "stuck=0x123:0x5A"});
        PassLink link = bench.link();
        Recorder recorder;
        const WriteResult r = WriteAndCheckPass(
            link, [](int a) { return a & 0x7F; }, recorder);
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.failure->address, 0x123);
        EXPECT_EQ(r.failure->last_answer, 0x5A);
        EXPECT_EQ(r.failure->expected, 0x23);
        EXPECT_EQ(r.addresses_done, 0x123);
        EXPECT_EQ(link.current_block, 1);
    }
    {
        SCOPED_TRACE("dump: an answer for every address, none for those that never came");
        PassBench bench(
            {.type = DeviceType::c24c00, .box_options = DeviceRig::drop_after_run_commands(5), .chip = pattern(16)});
        PassLink link = bench.link();
        Recorder recorder;
        EXPECT_EQ(DumpPass(link, recorder), 16);
        ASSERT_EQ(recorder.answers.size(), 16u);
        EXPECT_EQ(recorder.answers[3], (std::pair<int, int>{3, static_cast<unsigned char>(pattern(16)[3])}));
        EXPECT_EQ(recorder.answers[4], (std::pair<int, int>{4, no_answer}));
        EXPECT_EQ(recorder.calls[1], "at 0");
        EXPECT_EQ(recorder.calls[2], "sent 0");
    }
}

}  // namespace
}  // namespace cobaltine::testing
