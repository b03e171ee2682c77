#pragma once
// Progress on standard error, one line for each port. On a terminal each line is a bar with
// the chip's address, the bytes per second and the time left, the whole board redrawn in place at
// most 10 times a second; elsewhere (a pipe, a log file) a plain line at every tenth of the
// way. Quiet: nothing. Safe to update from the ports' threads.
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "services/clock.hpp"

namespace cobaltine::cli {

enum class ProgressStyle { none, bar, lines };

class ProgressBoard {
public:
    ProgressBoard(std::ostream& err, ProgressStyle style, std::vector<std::string> labels);

    // Slot: the port's index. Total: the addresses of the pass; first: the chip's address it
    // starts at. The share, the rate and the time left come from the addresses done; the
    // address shown is the chip's, as the outcome and the error texts give it.
    void start(std::size_t slot, const Clock& clock, int total, int first);
    void at(std::size_t slot, int done, int address);
    // The pass is over after `done` addresses, at address: the bar shows it, the lines say how
    // it ended.
    void finish(std::size_t slot, int done, int address, const std::string& outcome);
    // A line above the board, whatever the style, quiet too.
    void tell(const std::string& line);
    // Leaves the cursor below the board.
    void close();

    // One bar line as the board draws it (for the tests): the label shortened in its middle
    // when it is long, both ends kept.
    static std::string bar_line(const std::string& label, int done, int address, int total, double seconds);
    // The bar line once the pass is over: the outcome whole where the time left stood, the bar
    // left out when the line would not fit in 79 columns with it.
    static std::string final_line(const std::string& label, int done, int address, int total, double seconds,
                                  const std::string& outcome);
    // text within width columns: its middle replaced by "..." when it is longer.
    static std::string shortened(const std::string& text, std::size_t width);

private:
    struct Slot {
        std::string label;
        const Clock* clock = nullptr;
        Instant started{0};
        int total = 0;
        int done = 0;
        int address = 0;
        int tenths_told = 0;
        std::string outcome;
    };
    void draw_board(bool force);

    std::ostream& err_;
    ProgressStyle style_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::chrono::steady_clock::time_point last_draw_{};
    bool drawn_ = false;
};

}  // namespace cobaltine::cli
