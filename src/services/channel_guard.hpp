#pragma once
// Keeps a channel from outliving the work on it. A command closes the channel itself on its
// normal path; when it is left early by a failure, the guard abandons the channel instead, so
// an output file half made is dropped and its target stays as it was.
#include "services/channels.hpp"

namespace cobaltine {

class ChannelGuard {
public:
    ChannelGuard(Channels& channels, int channel) : channels_(channels), channel_(channel) {}
    ~ChannelGuard() {
        try {
            if (armed_) channels_.abandon(channel_);
        } catch (...) {
            // Already leaving through a failure; the first one is the one to report.
        }
    }
    ChannelGuard(const ChannelGuard&) = delete;
    ChannelGuard& operator=(const ChannelGuard&) = delete;

    // The normal end: written bytes reach the disk (a failure here is thrown).
    void close() {
        armed_ = false;
        channels_.close(channel_);
    }

private:
    Channels& channels_;
    int channel_;
    bool armed_ = true;
};

}  // namespace cobaltine
