#pragma once
// Serves the box on a descriptor in real time until a terminating signal arrives. One
// thread, one poll: the descriptor is watched for the program's bytes (and for room while
// answers wait to be written), with the time of the next due answer as the time-out.
#include "box/core/box.hpp"
#include "box/server/line_io.hpp"

namespace cobaltine::box {

class BoxServer {
public:
    // Opens the files the options name (std::invalid_argument when it cannot).
    explicit BoxServer(const BoxOptions& options);
    // fd: non-blocking. Returns the number of the signal that ended the serving. Throws
    // std::system_error when the descriptor fails.
    int serve(int fd);

private:
    AnswerQueue answers_;
    Box box_;
};

}  // namespace cobaltine::box
