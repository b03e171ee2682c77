#pragma once
// The CH341A's I2C side as its maker documents it, the facts in one place.
//
// Where each fact comes from:
// - WCH's SDK interface header CH341DLL.H (V2.1, 2008): the packet length of 32 bytes
//   (mCH341_PACKET_LENGTH); the bulk endpoints 02h down and 82h up (mCH341_ENDP_DATA_DOWN,
//   mCH341_ENDP_DATA_UP); the I2C stream command AAh, whose packet carries sub-commands from
//   its second byte on (mCH341A_CMD_I2C_STREAM); the sub-commands STA 74h, STO 75h, OUT 80h,
//   IN C0h, SET 60h, US 40h, MS 50h and END 00h (mCH341A_CMD_I2C_STM_*); OUT and IN carry a
//   length in bits 5 to 0, at most 32 (mCH341A_CMD_I2C_STM_MAX); an OUT of length 0 sends the
//   one byte after it and returns its acknowledge, an OUT of length n sends the n bytes after
//   it; an IN of length n reads n bytes and acknowledges each, an IN of length 0 reads one
//   byte and does not acknowledge it; US and MS wait 0 to 15 units (bits 3 to 0); SET's bits
//   1 and 0 are the I2C speed, 00 20 kHz, 01 100 kHz, 10 400 kHz, 11 750 kHz
//   (CH341SetStream); the chip version codes 20h (CH341A) and 30h (IC_VER_CH341A3).
// - WCH's datasheet CH341DS1: the chip's mode, set by its pins (the programmer board's
//   jumper), is its product ID: 5512h EPP/MEM (and so I2C/SPI, the programmer), 5523h the
//   asynchronous serial interface, 5584h the printer; the vendor 1a86h.
// - Users' descriptions of the chip (facts only, no code): the byte an acknowledging OUT
//   returns carries the acknowledge in bit 7, 0 when the slave pulled SDA low (acknowledged),
//   1 when it did not.
// - The USB specification: a full-speed bulk packet of 32 bytes; a transfer ends at a short
//   packet.
#include <cstddef>
#include <cstdint>

namespace cobaltine::ch341a {

inline constexpr std::uint16_t vendor_id = 0x1a86;
inline constexpr std::uint16_t product_id_i2c = 0x5512;     // I2C/SPI mode: the programmer
inline constexpr std::uint16_t product_id_serial = 0x5523;  // the mode jumper in serial mode

inline constexpr std::uint8_t endpoint_out = 0x02;
inline constexpr std::uint8_t endpoint_in = 0x82;
inline constexpr int interface_number = 0;

inline constexpr std::size_t packet_length = 32;

// The stream command and its sub-commands.
inline constexpr std::uint8_t cmd_i2c_stream = 0xAA;
inline constexpr std::uint8_t stm_start = 0x74;
inline constexpr std::uint8_t stm_stop = 0x75;
inline constexpr std::uint8_t stm_out = 0x80;  // | length (0: one byte, acknowledge returned)
inline constexpr std::uint8_t stm_in = 0xC0;   // | length (0: one byte, not acknowledged)
inline constexpr std::uint8_t stm_set = 0x60;  // | speed bits
inline constexpr std::uint8_t stm_us = 0x40;   // | microseconds, 0 to 15
inline constexpr std::uint8_t stm_ms = 0x50;   // | milliseconds, 0 to 15
inline constexpr std::uint8_t stm_end = 0x00;  // the packet ends here

inline constexpr std::uint8_t stm_kind_mask = 0xC0;    // OUT and IN: the top two bits
inline constexpr std::uint8_t stm_length_mask = 0x3F;  // OUT and IN: bits 5 to 0
inline constexpr std::uint8_t stm_small_mask = 0xF0;   // the others: the top four bits
inline constexpr std::uint8_t stm_delay_mask = 0x0F;   // US and MS: bits 3 to 0
inline constexpr std::uint8_t stm_speed_mask = 0x03;   // SET: bits 1 and 0
inline constexpr std::size_t stm_max_length = 32;      // bytes one OUT or IN may carry

inline constexpr std::uint8_t not_acknowledged_bit = 0x80;  // in the byte an OUT of length 0 returns

// I2C's own: the direction bit of a select byte, set for a read.
inline constexpr std::uint8_t i2c_read_bit = 0x01;

}  // namespace cobaltine::ch341a
