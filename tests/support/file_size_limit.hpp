#pragma once
// Makes the disk look full for a while: files of this process cannot grow beyond the limit,
// and a write past it fails with EFBIG (its signal ignored) instead of ending the test.
#include <signal.h>
#include <sys/resource.h>

namespace cobaltine::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &saved_action_);
        ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
        rlimit limited = saved_limit_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
        ::sigaction(SIGXFSZ, &saved_action_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct sigaction saved_action_ {};
    rlimit saved_limit_{};
};

}  // namespace cobaltine::testing
