#pragma once
// The box's set-up, written as comma-separated options (empty items are skipped; a later
// option overrides an earlier one, stuck and flaky add up):
//
//   chip=24c00|24c01|...|24c256|24c512|24cm01|24cm02|none  the chip in the socket (default
//                    24c02; none: empty socket)
//   select=pins|ignored  pins: the chip compares the select's chip-address bits with its
//                    pins, tied low (default); ignored: it takes no notice of them, as
//                    Microchip's 24LC01B to 24LC08B do (the 24C00 never looks at them)
//   page=N           the page a write latches, where makers' parts differ: 16 on a
//                    24c01 or 24c02 (default: the type's, 8)
//   wp[=ack|nack]    the WP pin tied high: no write changes anything; ack (the default): its
//                    data bytes are acknowledged; nack: they are not
//   write_cycle=MS   the chip's write cycle, 1 to 10 ms (default: the type's)
//   max_khz=N        the fastest clock the chip is rated for: above it a read now and then
//                    returns a byte with one bit wrong
//   image=PATH       the chip's contents live in PATH (created all FFh when missing)
//   socket=PATH      PATH holds "empty" or a chip type, read again before each command: a
//                    script puts chips in and takes them out (chip_socket.hpp)
//   version=TEXT     the answer to "F" (default "1.0"; may be empty)
//   version_hex=HEX  the same as bytes, two hex digits each (1B5D30 is ESC ] 0), for the
//                    bytes that TEXT cannot hold: a comma, a NUL
//   timing=wire|fast wire: 9600 baud each way, I2C at 100 kHz, 5 ms write cycle (default);
//                    fast: no delays at all
//   silent           the box carries commands out but answers nothing
//   lines=off|on     off: CTS and DSR off (the probe sees the controller but not the box)
//   absent           no serial controller at all
//   stuck=A:V[;A:V]  cell A always reads V
//   flaky=A:N[;A:N]  the first N reads or writes at A answer a wrong byte (the right one
//                    with every bit inverted); the write itself takes
//   drop=N           silent from the command after the Nth on
//   stray=N          N unasked bytes A5h after the answer of the next command that has one
//                    (N at most 65535: the burst is built in memory)
//   log=PATH         the log lines also go to PATH (created afresh)
//   fast             the box speaks the fast link (docs/fast-link.md): it answers "N" with
//                    the hello byte F1h, and "X" rate mode takes it to fast mode
//   flip_hello=N     the first N hellos go out one bit away (F9h), as a line may damage them;
//                    needs fast
// Faults of the fast link, each at the K-th fast frame the box takes in whole (counted from
// 1 over the box's life, "X" not counted); each needs fast:
//   flip_request=K[;K]  one byte of that frame (the one after its letter) is inverted on its
//                    way in, so the box answers '?'
//   flip_reply=K[;K] one byte of its reply is inverted on the way out (the first data byte;
//                    the last byte of a reply without data)
//   lose_reply=K[;K] the frame is carried out, its reply is lost on the line
//   stop_reply=K[;K] the frame is carried out, the box sends the first half of its reply and
//                    then starts afresh: plain at 9600, one-byte mode, select A0h
//
// Numbers are decimal (255), or hexadecimal with a 0x prefix (0xFF) or a trailing h (FFh).
// Addresses are chip addresses, 0 to size-1, as the program counts them.
// A bad option throws a usage Failure whose message begins with the option's name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/option_text.hpp"
#include "sim/chip_model.hpp"

namespace cobaltine::sim {

enum class Timing { wire, fast };

inline constexpr std::uint8_t stray_byte = 0xA5;
inline constexpr std::uint32_t max_stray = 65535;

struct BoxOptions {
    std::optional<ChipType> chip = ChipType::c24c02;  // nullopt: no chip in the socket
    ChipVariant variant;
    std::string image;
    std::string socket;
    std::string version = "1.0";
    Timing timing = Timing::wire;
    bool silent = false;
    bool lines_off = false;
    bool absent = false;
    std::map<std::uint32_t, std::uint8_t> stuck;
    std::map<std::uint32_t, unsigned> flaky;
    std::optional<std::size_t> drop;  // commands answered before the box falls silent
    std::size_t stray = 0;
    std::string log;
    bool fast = false;
    std::size_t flip_hello = 0;
    // Fast frames (counted from 1) that meet a fault.
    std::set<std::size_t> flip_request;
    std::set<std::size_t> flip_reply;
    std::set<std::size_t> lose_reply;
    std::set<std::size_t> stop_reply;
};

BoxOptions parse_box_options(std::string_view text);

// The programs that take box options; each option says which of them take it.
enum class BoxProgram : unsigned {
    built_in = 1,  // sim:OPTIONS in cobaltine
    emulator = 2,  // cobaltine-box
    avr = 4,       // cobaltine-avr-box: the firmware answers for itself
};
inline constexpr unsigned every_box_program = 7;

// The options a program takes, one usage line each ("  stuck=A:V[;A:V]   cell A always reads V"),
// in the order of the table; and their names.
std::string box_options_usage(BoxProgram program);
std::vector<std::string_view> box_option_names(BoxProgram program);
using cobaltine::option_usage_line;

// The option lists' items and numbers, as every option list writes them.
using cobaltine::option_items;
using cobaltine::OptionItem;
inline std::optional<std::uint32_t> parse_box_number(std::string_view text, std::uint32_t max) {
    return parse_option_number(text, max);
}

}  // namespace cobaltine::sim
