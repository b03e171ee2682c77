#pragma once
// An I2C bus as a direct adapter offers it: a Linux i2c-dev adapter, a CH341A over USB, or the
// chip model in process for tests. The EEPROM work on top of it (selects, word addresses,
// pages, acknowledge polling) is written once, against this interface.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cobaltine::i2c {

// One message of a combined transfer: a START (or repeated START), the 7-bit address with the
// direction bit, and the bytes. A read's bytes are sized by the caller and filled in.
struct Message {
    enum class Direction { write, read };
    std::uint8_t address = 0x50;  // 7-bit: 50h is the select A0h
    Direction direction = Direction::write;
    std::vector<std::uint8_t> bytes;
};

// What became of an exchange with a bus, at every level: a USB transfer and its reply, a
// transfer of messages, an EEPROM run over it. Listed from the least to the worst, as a run
// that meets several keeps the worst (an unsupported type is refused before any transfer).
enum class Status {
    ok,
    no_acknowledge,  // the address or a byte was not acknowledged: no chip (it reads FFh), or one busy writing
    bus_error,       // EIO: a missing acknowledge to some drivers, any fault of the bus to others
    refused,         // the adapter would not take the transfer (its length or shape): nothing was sent
    data_refused,    // the chip took its select but not the data: its WP pin high, as ST's parts
                     // answer then; a write's bytes are the cells as they read after
    still_busy,      // the chip did not answer within the poll limit after a write
    timeout,         // the device took nothing, or sent nothing, in time
    stall,           // the device halted the endpoint (the halt is cleared again)
    short_reply,     // a reply shorter than its exchange asks for
    gone,            // the adapter went away (unplugged): nothing more will work
    failed,          // any other error of the adapter
    unsupported,     // the adapter cannot address this type at all
};

// What an adapter can do, so the EEPROM work can cut its transfers to fit.
struct Capabilities {
    bool combined = true;             // plain I2C messages, a repeated START between them
    std::size_t max_read = 256;       // bytes one read message may ask for
    std::size_t max_write = 256 + 2;  // bytes one write message may carry (word address included)
    bool smbus_block_only = false;    // only SMBus I2C block transfers (32 bytes, one-byte command)
    // Whether a select refused in a transfer's first message always fails the transfer. When
    // not (hid-mcp2221 does not ask after its first message), a chip that ends its write
    // cycle between the two messages of a read answers from its own address counter.
    bool first_message_refusal_seen = true;
};

class Bus {
public:
    virtual ~Bus() = default;
    // The messages in one transfer, a STOP at its end.
    virtual Status transfer(std::span<Message> messages) = 0;
    virtual Capabilities capabilities() const = 0;
    // The adapter's name for people ("MCP2221 usb-i2c bridge", "CH341A").
    virtual std::string name() const = 0;
    // Whether the adapter went on at a slower clock than it was given, after two reads of the
    // same cells differed (a CH341A above 400 kHz, where the bus carries no check).
    virtual bool slowed_down() const { return false; }
};

// An adapter's bus opened, or why not: the one shape every opener gives.
template <class AdapterBus = Bus>
struct Opened {
    std::unique_ptr<AdapterBus> bus;  // null when it could not be opened
    std::string problem;              // then, why, for people (and what to do)
    bool in_use = false;              // then, because another program holds it

    Opened() = default;
    Opened(std::unique_ptr<AdapterBus> opened, std::string why) : bus(std::move(opened)), problem(std::move(why)) {}
    // A particular adapter's bus as any bus.
    template <class Other>
    Opened(Opened<Other>&& other)  // NOLINT
        : bus(std::move(other.bus)), problem(std::move(other.problem)), in_use(other.in_use) {}
};

}  // namespace cobaltine::i2c
