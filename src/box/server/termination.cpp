#include "box/server/termination.hpp"

#include <cerrno>
#include <system_error>

namespace cobaltine::box {

namespace {

volatile sig_atomic_t arrived = 0;
sigset_t unblocked;

void on_termination(int signal_number) { arrived = signal_number; }

constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void prepare_termination_signals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : signals) sigaddset(&blocked, s);
    if (::sigprocmask(SIG_BLOCK, &blocked, &unblocked) != 0)
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    for (const int s : signals) sigdelset(&unblocked, s);
    struct sigaction action {};
    action.sa_handler = on_termination;
    sigemptyset(&action.sa_mask);
    for (const int s : signals) ::sigaction(s, &action, nullptr);
}

int termination_signal() { return arrived; }

const sigset_t* unblocked_mask() { return &unblocked; }

}  // namespace cobaltine::box
