#include <optional>

#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "buffer/buffer_file.hpp"
#include "device/counter_observer.hpp"
#include "device/device_commands.hpp"
#include "device/device_report.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

namespace {

// Stored for an address whose byte never came, so that every later byte keeps its place.
// It is what an erased cell, or a chip that does not acknowledge, reads as.
constexpr int missing_byte = 0xFF;

// The new buffer is opened once the block selection is reset, and replaces the old one
// only when the pass is through.
class ReadIntoBuffer final : public CounterObserver<> {
public:
    using CounterObserver::CounterObserver;
    void started() override { buffer_.emplace(session_); }
    void store(int answer) { buffer_->write(answer == no_answer ? missing_byte : answer); }
    void close() { buffer_->close(); }

private:
    std::optional<BufferWriter> buffer_;
};

}  // namespace

void ReadDevice(Session& session) {
    if (HardwareCheck(session) == Hardware::not_found) return;
    StatusArea(session, 6, "Reading...");

    PassLink link = SessionPassLink(session);
    ReadIntoBuffer reader(session);
    const ReadResult result = ReadPass(
        link, [&reader](int, int answer) { reader.store(answer); }, reader);
    reader.close();

    StatusArea(session, 7, result.missing != 0 ? "Read error" : "Done.");
    EndDeviceCommand(session);
}

}  // namespace cobaltine
