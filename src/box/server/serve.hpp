#pragma once
// Serves the box on a descriptor in real time until a terminating signal arrives. One
// thread, one poll: the descriptor is watched for the program's bytes (and for room while
// answers wait to be written), with the time of the next due answer as the time-out.
#include <deque>
#include <string>

#include "box/core/box.hpp"

namespace cobaltine::box {

// Blocks SIGTERM, SIGINT and SIGHUP and installs their handler; they get through only
// inside the poll, so none is missed between the check and the wait.
void prepare_termination_signals();

class BoxServer {
public:
    // Opens the files the options name (std::invalid_argument when it cannot).
    explicit BoxServer(const BoxOptions& options);
    // fd: non-blocking. Returns the number of the signal that ended the serving. Throws
    // std::system_error when the descriptor fails.
    int serve(int fd);

private:
    struct Due {
        std::uint8_t byte;
        Instant at;
    };
    void write_due(int fd);

    std::deque<Due> due_;  // answers whose time has not come yet
    std::string ready_;    // answers whose time has come, not yet taken by the descriptor
    Box box_;
};

}  // namespace cobaltine::box
