#include <optional>

#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "device/buffer_bytes.hpp"
#include "device/counter_observer.hpp"
#include "device/device_commands.hpp"
#include "device/device_report.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

namespace {

// The buffer is opened once the block selection is reset (block 0, with no FFh in front);
// the menu stops at the first difference.
class CompareWithBuffer final : public CounterObserver<VerifyObserver> {
public:
    using CounterObserver::CounterObserver;
    void started() override { buffer_.emplace(session_); }
    int expected(int address) { return buffer_->at(address); }
    void close() { buffer_->close(); }

private:
    std::optional<BufferBytes> buffer_;
};

}  // namespace

void Verify(Session& session) {
    if (HardwareCheck(session) == Hardware::not_found) return;
    StatusArea(session, 6, "Verifying...");

    PassLink link = SessionPassLink(session);
    CompareWithBuffer compare(session);
    const VerifyResult result = VerifyPass(
        link, [&compare](int address) { return compare.expected(address); }, compare);

    if (!result.first_difference) {
        StatusArea(session, 7, "Ok.");
    } else {
        StatusArea(session, 7, "Fail.");
        StatusArea(session, 8, read_expected_text(*result.first_difference));
        StatusArea(session, 9, "First error :  --->");
    }
    compare.close();
    EndDeviceCommand(session);
}

}  // namespace cobaltine
