#include "commands.h"

#include <stdint.h>

#include "eeprom.h"
#include "fast_link.h"
#include "firmware_text.h"
#include "uart.h"
#include "wire/fast_link_wire.hpp"

namespace commands {

namespace {

constexpr uint8_t two_byte_select = 0xA0;

bool two_byte_mode = false;
uint8_t select = 0xA0;

void send_text(const char* text) {
    while (*text != '\0') uart::put(static_cast<uint8_t>(*text++));
}

// The address bytes of R and W, low byte first, as the mode asks for them.
eeprom::Cell receive_cell() {
    eeprom::Cell cell{};
    cell.two_byte = two_byte_mode;
    cell.select = two_byte_mode ? two_byte_select : static_cast<uint8_t>(select & 0xFE);
    cell.low = uart::get();
    if (two_byte_mode) cell.high = uart::get();
    return cell;
}

}  // namespace

void serve_one() {
    switch (uart::get()) {
    case 'F': send_text(COBALTINE_FIRMWARE_TEXT); break;
    case 'N': uart::put(cobaltine::wire::fast_link_hello); break;  // any answer means the box is there
    case 'T': {
        const uint8_t mode = uart::get();
        if (mode <= 1) two_byte_mode = mode == 1;
        break;
    }
    case 'C': select = uart::get(); break;
    case 'R': uart::put(eeprom::read(receive_cell())); break;
    case 'W': {
        const eeprom::Cell cell = receive_cell();
        const uint8_t data = uart::get();
        uart::put(eeprom::write(cell, data));
        break;
    }
    case cobaltine::wire::cmd_enter_fast: {
        const uint8_t rate_code = uart::get();
        const uint8_t mode = uart::get();
        if (cobaltine::wire::line_rate_of(rate_code) == 0 || mode > 1) {
            uart::put(cobaltine::wire::frame_refused);
            break;
        }
        uart::put(cobaltine::wire::cmd_enter_fast);
        uart::put(rate_code);
        two_byte_mode = mode == 1;
        fast_link::serve(rate_code, two_byte_mode);
        break;
    }
    default: break;
    }
}

}  // namespace commands
