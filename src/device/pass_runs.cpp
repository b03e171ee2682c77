#include "device/pass_runs.hpp"

#include <algorithm>

namespace cobaltine {

namespace {

int run_last(int first, int run_length, int end_address) {
    return std::min(end_address, first - first % run_length + run_length - 1);
}

}  // namespace

std::vector<Span> CutAtBoundaries(int first, int last, int run_length) {
    std::vector<Span> spans;
    while (first <= last) {
        const int end = run_last(first, run_length, last);
        spans.push_back({first, end});
        first = end + 1;
    }
    return spans;
}

bool WalkRuns(ChipTransport& transport, const PassLink& link, PassObserver& observer, RunKind kind,
              const std::function<RunDone(int first, int last)>& take, StopCheck stop_check, const RunAhead& ahead) {
    const int end_address = LastAddress(link);
    const auto run_length = [&] { return kind == RunKind::reads ? transport.read_run() : transport.write_run(); };
    if (ahead) {
        transport.look_ahead([&](int first, int count) -> std::optional<NextRun> {
            const int length = run_length();
            const int last = first + count - 1;
            // Only a whole run has its successor known: a byte tried again alone may be tried
            // once more.
            if (first % length != 0 || last != run_last(first, length, end_address) || last >= end_address)
                return std::nullopt;
            return ahead(last + 1, run_last(last + 1, length, end_address));
        });
    }
    transport.begin();
    observer.started();
    bool stopped = false;
    for (int first = FirstAddress(link); first <= end_address;) {
        const int last = run_last(first, run_length(), end_address);
        observer.at_address(first);
        const RunDone done = take(first, last);
        if (done.end) break;
        const bool whole = done.next > last;
        if (whole && last != first) observer.at_address(last);
        first = done.next;
        if (!whole) continue;
        if (stop_check == StopCheck::per_run && StopsBefore(first, observer, link)) {
            stopped = true;
            break;
        }
    }
    transport.end();
    if (ahead) transport.look_ahead({});
    return stopped;
}

}  // namespace cobaltine
