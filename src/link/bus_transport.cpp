#include "link/bus_transport.hpp"

#include <bit>
#include <string>

#include "services/failure.hpp"

namespace cobaltine {

namespace {

// Runs never cross a multiple of their length: a power of two that fits from address 0 fits
// from each of its multiples too, as blocks, pages and chips are powers of two.
int run_length(std::size_t limit) { return static_cast<int>(std::bit_floor(std::max<std::size_t>(limit, 1))); }

}  // namespace

i2c::EepromGeometry bus_geometry(const DeviceTypeInfo& type, std::uint8_t pins) {
    return i2c::EepromGeometry::of(type.type, static_cast<std::size_t>(type.page_size), pins);
}

BusTransport::BusTransport(const BusLine& line, PassLink& link)
    : adapter_(line.adapter),
      link_(link),
      eeprom_(*adapter_.bus(), bus_geometry(link.type, adapter_.pins()), adapter_.clock()),
      read_run_(run_length(eeprom_.read_run_limit(0))),
      write_run_(run_length(eeprom_.write_run_limit(0))) {}

void BusTransport::begin() {
    if (const auto reason = eeprom_.unsupported_reason())
        fail(FailureKind::unavailable, std::string(*reason), adapter_.bus()->name());
}

Answers BusTransport::answers_of(const i2c::RunResult& result, int first) {
    adapter_.check(result.outcome);
    if (!slowed_from_ && adapter_.bus()->slowed_down()) slowed_from_ = first;
    // The adapter sees the chip's silence itself: an empty socket is no blank chip there.
    const bool silent = result.outcome == i2c::Status::no_acknowledge;
    const int silent_at = result.silent_at ? static_cast<int>(*result.silent_at) : first;
    // A chip that answered before, in this pass or this run, has stopped: no empty socket.
    const bool answered_before = chip_answered_ || silent_at > first;
    if (!silent) chip_answered_ = true;
    if (link_.command_line && silent) {
        if (!link_.fault)
            link_.fault = answered_before ? LinkFault{LinkFault::Kind::chip_stopped_answering, silent_at}
                                          : LinkFault{LinkFault::Kind::no_chip, first};
        return Answers(result.bytes.size(), no_answer);
    }
    return Answers(result.bytes.begin(), result.bytes.end());
}

Answers BusTransport::read(int first, int count, const RequestSent&) {
    return answers_of(eeprom_.read(static_cast<std::uint32_t>(first), static_cast<std::size_t>(count)), first);
}

Answers BusTransport::write(int first, std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return answers_of(eeprom_.write(static_cast<std::uint32_t>(first), std::span(data, bytes.size())), first);
}

}  // namespace cobaltine
