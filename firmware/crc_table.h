// The fast link's CRC a byte at a time from a table in flash: the bitwise wire::crc16_update
// takes about 100 cycles a byte, more than the bus leaves beside the UART's work at 400 kHz.
// The table is wire::crc16_update's own result for each byte, so the two cannot differ.
#pragma once
#include <stdint.h>

namespace crc_table {

uint16_t update(uint16_t crc, uint8_t byte);

}  // namespace crc_table
