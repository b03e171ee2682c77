#pragma once
// Where the processes of a side-by-side measurement run. Which processors the box, the
// program and the loop land on changes a pty round trip by more than the program adds, so
// both sides get the same: the box on one processor, the program (and later the minimal
// loop in its place) on another, and this process, while it only watches the program, on
// a third.
#include <sched.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace cobaltine::bench {

class Placement {
public:
    // Takes three of the processors this process may use; none when there are fewer.
    Placement();
    ~Placement();  // gives this process its processors back
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    void box(pid_t pid) const;      // the box server
    void program(pid_t pid) const;  // the program under measurement
    void watching() const;          // this process, while the program runs
    void looping() const;           // this process, running the minimal loop
    std::string text() const;       // for the figures' parts

private:
    cpu_set_t original_{};
    std::optional<int> box_cpu_, program_cpu_, watch_cpu_;
};

// The processors this process may use, in order, and a process with all its threads put on
// one of them (best effort: an unpinned run is still a run).
std::vector<int> usable_processors();
void pin_to(pid_t pid, int cpu);

}  // namespace cobaltine::bench
