#pragma once
// Serves the box on a descriptor in real time until a terminating signal arrives. One
// thread, one poll: the descriptor is watched for the program's bytes (and for room while
// answers wait to be written), with the time of the next due answer as the time-out.
#include <cstdint>
#include <functional>

#include "box/server/line_io.hpp"
#include "sim/box.hpp"

namespace cobaltine::box {

class BoxServer {
public:
    // Opens the files the options name (a usage Failure when it cannot).
    explicit BoxServer(const sim::BoxOptions& options);
    // fd: non-blocking. line_rate tells the rate the program's side of the line is set to
    // at the moment (0 or none: unknown); the box hears the program's bytes at that rate, and
    // the program hears the box's answers only when they were sent at the rate it is set to
    // when they fall due. Returns the number of the signal that ended the serving. Throws
    // std::system_error when the descriptor fails.
    int serve(int fd, const std::function<std::uint32_t()>& line_rate = {});

private:
    AnswerQueue answers_;
    sim::Box box_;
};

}  // namespace cobaltine::box
