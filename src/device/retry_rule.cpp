#include "device/retry_rule.hpp"

#include "services/speaker.hpp"

namespace cobaltine {

namespace {

// One address under the rule. The mismatches in a row are kept when a repeat was not carried
// (the transport changed its way): the pass carries the address again and goes on counting.
class RetryRule {
public:
    enum class Outcome { checked, gave_up, stopped, not_carried };
    struct Result {
        Outcome outcome;
        int answer;
        int expected;
    };

    RetryRule(Speaker& speaker, PassObserver& observer, int tries_at_address_0, bool once)
        : speaker_(speaker), observer_(observer), tries_at_address_0_(tries_at_address_0), once_(once) {}

    // answer: that of the try just made. again(): one more try's answer, nullopt when it was
    // not carried.
    Result confirm(int address, int answer, const std::function<int(int)>& expected_of,
                   const std::function<std::optional<int>()>& again) {
        int expected = expected_of(address);
        for (;;) {
            if (answer == expected) return done(address, {Outcome::checked, answer, expected}, failures_);
            if (!once_) speaker_.retry_pause();
            ++failures_;
            if (failures_ >= tries_at(address))
                return done(address, {Outcome::gave_up, answer, expected}, failures_ - 1);
            if (observer_.stop_requested()) return done(address, {Outcome::stopped, answer, expected}, failures_ - 1);
            observer_.at_address(address);
            expected = expected_of(address);
            const std::optional<int> next = again();
            if (!next) return {Outcome::not_carried, answer, expected};
            answer = *next;
        }
    }

    std::vector<Retried> retried() const { return retried_; }

private:
    int tries_at(int address) const {
        if (once_) return 1;
        return address == 0 ? tries_at_address_0_ : attempts_per_address;
    }

    Result done(int address, const Result& result, int retries) {
        if (retries > 0) retried_.push_back({address, retries});
        failures_ = 0;
        return result;
    }

    Speaker& speaker_;
    PassObserver& observer_;
    int tries_at_address_0_;
    bool once_;
    int failures_ = 0;  // mismatches in a row at the address in hand
    std::vector<Retried> retried_;
};

bool differs(const Answers& answers, int first, const std::function<int(int)>& expected) {
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (answers[i] != expected(first + static_cast<int>(i))) return true;
    return false;
}

}  // namespace

CheckedWalk WalkChecked(ChipTransport& transport, const PassLink& link, PassObserver& observer,
                        const CheckedPass& pass) {
    CheckedWalk walk;
    RetryRule rule(link.speaker, observer, pass.tries_at_address_0, pass.confirm_once);
    const auto take = [&](int first, int last) {
        Answers answers = pass.carry(first, last);
        if (pass.confirm_once && transport.read_run() > 1 && differs(answers, first, pass.expected)) {
            Answers again = pass.carry(first, last);
            if (again.size() < answers.size()) return RunDone{first};  // not carried: asked again
            answers = std::move(again);
        }
        int address = first;
        for (const int answer : answers) {
            const auto again = [&]() -> std::optional<int> {
                const Answers alone = pass.carry(address, address);
                if (alone.empty()) return std::nullopt;
                return alone.front();
            };
            const RetryRule::Result result = rule.confirm(address, answer, pass.expected, again);
            switch (result.outcome) {
            case RetryRule::Outcome::not_carried: return RunDone{address};
            case RetryRule::Outcome::stopped: walk.stopped = true; return RunDone{address, true};
            case RetryRule::Outcome::gave_up: {
                const CheckFailure difference{address, result.answer, result.expected};
                if (!pass.go_past(difference)) {
                    walk.gave_up_at = difference;
                    return RunDone{address, true};
                }
                break;
            }
            case RetryRule::Outcome::checked: break;
            }
            walk.addresses_done = ++address;
        }
        return RunDone{address};
    };
    if (WalkRuns(transport, link, observer, pass.kind, take, StopCheck::per_run, pass.ahead)) walk.stopped = true;
    walk.transport = {transport.fell_back_from(), rule.retried(), transport.slowed_from(),
                      transport.transfers_retried()};
    return walk;
}

}  // namespace cobaltine
