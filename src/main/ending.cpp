#include "main/ending.hpp"

#include <new>

#include "services/channels.hpp"
#include "services/console.hpp"
#include "services/failure_report.hpp"

namespace cobaltine {

Failure failure_of(const std::exception& exception) {
    if (const auto* failure = dynamic_cast<const Failure*>(&exception)) return *failure;
    if (dynamic_cast<const std::bad_alloc*>(&exception)) return Failure(failure_text::out_of_memory, "");
    return Failure(failure_text::device_io_error, exception.what());
}

int RunToTheEnd(Console& console, Channels& channels, const std::function<void()>& program) {
    int status = 0;
    try {
        try {
            program();
        } catch (const BreakRequest&) {
            status = 130;
            show_break_report(console);
        } catch (const Terminated&) {
            throw;
        } catch (const std::exception& e) {
            status = 1;  // a failure is never reported as success
            show_failure_report(console, failure_of(e));
        }
    } catch (const Terminated& t) {
        status = 128 + t.signal_number();
    } catch (const std::exception&) {
        status = 1;  // failing again while reporting: still end cleanly
    }
    try {
        channels.close_all();
    } catch (...) {
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace cobaltine
