#include "crc_table.h"

#include <avr/pgmspace.h>

#include "wire/fast_link_wire.hpp"

namespace crc_table {

namespace {

struct Table {
    uint16_t entries[256];
};

constexpr Table make_table() {
    Table table{};
    for (unsigned i = 0; i < 256; ++i) table.entries[i] = cobaltine::wire::crc16_update(0, static_cast<uint8_t>(i));
    return table;
}

constexpr Table in_flash PROGMEM = make_table();

static_assert(make_table().entries[1] == 0x1021, "the table of polynomial 1021h");

}  // namespace

// crc16_update(crc, byte) shifts the byte through the high half: the same as the low half
// moved up, XORed with the table's value for the high half XOR the byte.
uint16_t update(uint16_t crc, uint8_t byte) {
    const uint8_t index = static_cast<uint8_t>((crc >> 8) ^ byte);
    return static_cast<uint16_t>((crc << 8) ^ pgm_read_word(&in_flash.entries[index]));
}

}  // namespace crc_table
