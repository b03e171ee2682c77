#include "commands.h"

#include <stdint.h>

#include "crc_table.h"
#include "eeprom.h"
#include "fast_link.h"
#include "firmware_text.h"
#include "tick.h"
#include "uart.h"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace commands {

namespace {

namespace wire = cobaltine::wire;

bool two_byte_mode = false;
bool wide_select = false;  // wide mode: "C" gives the address bits above the two bytes
uint8_t select = wire::select_base;

void send_text(const char* text) {
    while (*text != '\0') uart::put(static_cast<uint8_t>(*text++));
}

// The address bytes of R and W, low byte first, as the mode asks for them.
eeprom::Cell receive_cell() {
    eeprom::Cell cell{};
    cell.two_byte = two_byte_mode;
    cell.select = !two_byte_mode ? wire::write_select(select)
                  : wide_select  ? wire::wide_select(select)
                                 : wire::select_base;
    cell.low = uart::get();
    if (two_byte_mode) cell.high = uart::get();
    return cell;
}

// After an enter the box could not parse, the bytes that follow are no plain commands: they
// are dropped until the line has been quiet.
void drop_until_quiet() {
    tick::start();
    uint8_t byte;
    while (uart::get_within(byte, tick::now(), wire::enter_refused_quiet_ms)) {
    }
    tick::stop();
}

}  // namespace

void serve_one() {
    switch (uart::get()) {
    case wire::cmd_firmware: send_text(COBALTINE_FIRMWARE_TEXT); break;
    case wire::cmd_hardware: uart::put(wire::fast_link_hello); break;  // any answer means the box is there
    case wire::cmd_type: {
        const uint8_t mode = uart::get();
        if (wire::plain_mode(mode)) {
            two_byte_mode = wire::sends_high_byte(mode);
            wide_select = mode == wire::wide_mode;
        }
        break;
    }
    case wire::cmd_select: select = uart::get(); break;
    case wire::cmd_read: uart::put(eeprom::read(receive_cell())); break;
    case wire::cmd_write: {
        const eeprom::Cell cell = receive_cell();
        const uint8_t data = uart::get();
        uart::put(eeprom::write(cell, data));
        break;
    }
    case wire::cmd_enter_fast: {
        const uint8_t rate_code = uart::get();
        const uint8_t mode = uart::get();
        if (wire::frame_rate_of(rate_code) == 0 || !wire::enter_mode(mode)) {
            uart::put(wire::frame_refused);
            drop_until_quiet();
            break;
        }
        // Everything taken, and its CRC: the PC switches only on this exact answer.
        const uint8_t taken[] = {wire::cmd_enter_fast, rate_code, mode};
        uint16_t crc = 0;
        for (const uint8_t byte : taken) {
            crc = crc_table::update(crc, byte);
            uart::put(byte);
        }
        uart::put(static_cast<uint8_t>(crc >> 8));
        uart::put(static_cast<uint8_t>(crc));
        two_byte_mode = wire::sends_high_byte(mode);
        wide_select = mode == wire::wide_mode;
        fast_link::serve(rate_code, mode);
        break;
    }
    default: break;
    }
}

}  // namespace commands
