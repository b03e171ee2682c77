#include "main/ending.hpp"

#include <new>

#include "services/channels.hpp"
#include "services/console.hpp"
#include "services/exit_status.hpp"
#include "services/failure_report.hpp"

namespace cobaltine {

Failure failure_of(const std::exception& exception) {
    if (const auto* failure = dynamic_cast<const Failure*>(&exception)) return *failure;
    if (dynamic_cast<const std::bad_alloc*>(&exception))
        return Failure(FailureKind::memory, failure_text::out_of_memory, "");
    return Failure(FailureKind::io, failure_text::device_io_error, exception.what());
}

int RunToTheEnd(Console& console, Channels& channels, const std::function<void()>& program) {
    int status = exit_done;
    try {
        try {
            program();
        } catch (const QuitRequest&) {
            status = exit_done;  // the channels are closed below, as Quit closes them
        } catch (const BreakRequest&) {
            status = exit_interrupted;
            show_break_report(console);
        } catch (const Terminated&) {
            throw;
        } catch (const std::exception& e) {
            const Failure failure = failure_of(e);
            status = exit_status_of(failure.kind()).menu;  // a failure is never reported as success
            show_failure_report(console, failure);
        }
    } catch (const Terminated& t) {
        status = exit_status_of_signal(t.signal_number());
    } catch (const std::exception&) {
        status = exit_failed;  // failing again while reporting: still end cleanly
    }
    try {
        channels.close_all();
    } catch (...) {
        if (status == exit_done) status = exit_failed;
    }
    return status;
}

}  // namespace cobaltine
