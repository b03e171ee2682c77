#pragma once
// What a subcommand's pass works with: the link (its port, clock and speaker), the job and the observer that
// moves the progress and listens for Ctrl+C.
#include <cstddef>
#include <functional>
#include <string>

#include "cli/device_job.hpp"
#include "cli/progress_board.hpp"
#include "device/passes.hpp"
#include "link/pass_link.hpp"

namespace cobaltine::cli {

// Progress and Ctrl+C for every pass; the dump also hears each answer.
class JobObserver final : public DumpObserver {
public:
    JobObserver(ProgressBoard& board, std::size_t slot, const std::function<bool()>& interrupted)
        : board_(board), slot_(slot), interrupted_(interrupted) {}

    void at_address(int address) override { board_.at(slot_, address - counted_from, address); }
    bool stop_requested() override { return (interrupted_ && interrupted_()) || (link_fault && link_fault()); }
    void answer(int address, int value) override {
        if (on_answer) on_answer(address, value);
    }
    // A line for the user at once, above the progress.
    void tell(const std::string& line) { board_.tell(line); }
    std::function<void(int, int)> on_answer;
    std::function<bool()> link_fault;  // the pass is to end: the link has a fault
    int counted_from = 0;              // the address that the progress counts as its first

private:
    ProgressBoard& board_;
    std::size_t slot_;
    const std::function<bool()>& interrupted_;
};

struct PassRun {
    PassLink& link;
    const DeviceJob& job;
    JobObserver& observer;
};

}  // namespace cobaltine::cli
