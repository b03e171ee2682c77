#pragma once
// A direct adapter as a chip transport: the 24Cxx work over its bus (i2c/eeprom_on_bus.hpp).
// Reads go in runs as long as the adapter and the chip's addressing take, writes a page or
// less, each page polled until the chip has written it and read back, so the pass compares
// and retries by its rule. A chip that does not answer reads FFh, as with a box; under the
// command line's rule it ends the pass as "no chip answers" instead, or, when the chip answered
// earlier in the pass, as stopped answering where it fell silent. An adapter that goes away
// fails the pass as a line that hung up; one that cannot address the type says so at begin().
#include "app/device_types.hpp"
#include "i2c/eeprom_on_bus.hpp"
#include "link/chip_transport.hpp"
#include "link/pass_link.hpp"
#include "link/target.hpp"

namespace cobaltine {

// Where the type's cells lie on the bus, with the adapter's pins.
i2c::EepromGeometry bus_geometry(const DeviceTypeInfo& type, std::uint8_t pins);

class BusTransport final : public ChipTransport {
public:
    BusTransport(const BusLine& line, PassLink& link);

    int read_run() const override { return read_run_; }
    int write_run() const override { return write_run_; }
    void begin() override;
    void end() override {}
    Answers read(int first, int count, const RequestSent& sent) override;
    Answers write(int first, std::string_view bytes) override;
    // A page's write cycle and its read-back cost far more than reading it.
    bool reads_cheaper_than_writes() const override { return true; }
    std::optional<int> slowed_from() const override { return slowed_from_; }
    int transfers_retried() const override { return eeprom_.transfers_retried(); }

private:
    Answers answers_of(const i2c::RunResult& result, int first);

    adapters::AdapterBox& adapter_;
    PassLink& link_;
    i2c::EepromOnBus eeprom_;
    int read_run_;
    int write_run_;
    std::optional<int> slowed_from_;
    bool chip_answered_ = false;  // some transfer of this pass was acknowledged
};

}  // namespace cobaltine
