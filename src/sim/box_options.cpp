#include "sim/box_options.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "services/failure.hpp"

namespace cobaltine::sim {

namespace {

[[noreturn]] void bad(std::string_view option, std::string_view why) {
    fail_usage(std::string(option) + ": " + std::string(why));
}

std::size_t chip_size(const BoxOptions& options) { return options.chip ? geometry(*options.chip).size : 0; }

// "A:X;A:X" with A an address of the chip and X at most max_value.
std::map<std::uint32_t, std::uint32_t> parse_address_pairs(std::string_view option, std::string_view value,
                                                           const BoxOptions& options, std::uint32_t max_value) {
    if (!options.chip) bad(option, "there is no chip (chip=none)");
    const std::size_t size = chip_size(options);
    std::map<std::uint32_t, std::uint32_t> pairs;
    for (const std::string_view pair : split_text(value, ';')) {
        const std::size_t colon = pair.find(':');
        if (colon == std::string_view::npos) bad(option, "expected ADDRESS:VALUE, got '" + std::string(pair) + "'");
        const auto address = parse_box_number(pair.substr(0, colon), static_cast<std::uint32_t>(size - 1));
        if (!address)
            bad(option, "bad address '" + std::string(pair.substr(0, colon)) + "' for a chip of " +
                            std::to_string(size) + " bytes");
        const auto number = parse_box_number(pair.substr(colon + 1), max_value);
        if (!number) bad(option, "bad value '" + std::string(pair.substr(colon + 1)) + "'");
        pairs[*address] = *number;
    }
    return pairs;
}

// Two hex digits a byte, so that any byte (a comma, a NUL, an escape) can be given.
std::string parse_hex_bytes(std::string_view option, std::string_view value) {
    if (value.size() % 2 != 0) bad(option, "expected pairs of hex digits, got '" + std::string(value) + "'");
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); i += 2) {
        const int high = digit_value(value[i], 16), low = digit_value(value[i + 1], 16);
        if (high < 0 || low < 0) bad(option, "expected pairs of hex digits, got '" + std::string(value) + "'");
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::size_t parse_count(std::string_view option, std::string_view value, std::uint32_t max = 0xFFFFFFFFu) {
    const auto number = parse_box_number(value, max);
    if (!number) bad(option, "bad count '" + std::string(value) + "'");
    return *number;
}

// What the option items are read into; the fault addresses and the page depend on the
// chip, so they are checked once all items are in.
struct Reading {
    BoxOptions options;
    std::vector<std::pair<std::string_view, std::string_view>> faults;
};

enum class Value { needed, none, optional };

// One row of the options: how it is written, which programs take it, its help and how it is
// read. The parser, both box programs' usage and the manual pages' lists come from the rows.
struct Rule {
    std::string_view name;
    Value value;
    void (*apply)(Reading& reading, std::string_view name, std::string_view value);
    std::string_view syntax;  // "stuck=A:V[;A:V]"
    std::string_view help;    // lines after the first start with the usage's indent
    unsigned programs = every_box_program;
    std::string_view avr_help = {};  // where the simulated firmware differs
};

std::string quoted(std::string_view value) { return "'" + std::string(value) + "'"; }

std::string_view non_empty_path(std::string_view name, std::string_view value) {
    if (value.empty()) bad(name, "needs a path");
    return value;
}

// One of two words, to a flag.
bool choice(std::string_view name, std::string_view value, std::string_view yes, std::string_view no) {
    if (value == yes) return true;
    if (value != no) bad(name, "expected " + std::string(no) + " or " + std::string(yes) + ", got " + quoted(value));
    return false;
}

void read_chip(Reading& r, std::string_view name, std::string_view value) {
    if (value == "none") {
        r.options.chip.reset();
    } else if (const auto type = chip_type_named(value)) {
        r.options.chip = *type;
    } else {
        bad(name, "unknown chip " + quoted(value) + " (24c00 to 24cm02 or none)");
    }
}

void read_select(Reading& r, std::string_view name, std::string_view value) {
    r.options.variant.select_bits = choice(name, value, "ignored", "pins") ? SelectBits::ignored : SelectBits::pins;
}

void read_page(Reading& r, std::string_view name, std::string_view value) {
    // No part latches more than the largest type's page; which pages a type takes is checked
    // once the chip is known.
    const auto page = parse_box_number(value, static_cast<std::uint32_t>(chips::chip_catalogue.back().page));
    if (!page || *page == 0) bad(name, "bad page size " + quoted(value));
    r.options.variant.page = *page;
}

void read_wp(Reading& r, std::string_view name, std::string_view value) {
    r.options.variant.write_protected = true;
    const bool refused = !value.empty() && choice(name, value, "nack", "ack");
    r.options.variant.protected_data = refused ? ProtectedData::refused : ProtectedData::acknowledged;
}

void read_write_cycle(Reading& r, std::string_view name, std::string_view value) {
    const auto ms = parse_box_number(value, 10);
    if (!ms || *ms == 0) bad(name, "bad write cycle " + quoted(value) + " (1 to 10 ms)");
    r.options.variant.write_cycle = std::chrono::milliseconds(*ms);
}

void read_max_khz(Reading& r, std::string_view name, std::string_view value) {
    const auto khz = parse_box_number(value, 10000);
    if (!khz || *khz == 0) bad(name, "bad clock " + quoted(value));
    r.options.variant.max_khz = static_cast<unsigned>(*khz);
}

void read_timing(Reading& r, std::string_view name, std::string_view value) {
    r.options.timing = choice(name, value, "fast", "wire") ? Timing::fast : Timing::wire;
}

void read_fault(Reading& r, std::string_view name, std::string_view value) { r.faults.emplace_back(name, value); }

// "K;K": frame numbers from 1 on.
void read_frames(std::set<std::size_t>& frames, std::string_view name, std::string_view value) {
    for (const std::string_view item : split_text(value, ';')) {
        const std::size_t frame = parse_count(name, item);
        if (frame == 0) bad(name, "frames count from 1");
        frames.insert(frame);
    }
}

// Each rule gets the reading, the option's name (for its messages) and its value.
using Text = std::string_view;
constexpr unsigned built_in = static_cast<unsigned>(BoxProgram::built_in);
constexpr unsigned emulator = static_cast<unsigned>(BoxProgram::emulator);
constexpr unsigned chip_and_socket = every_box_program;
constexpr unsigned emulated = built_in | emulator;  // the firmware's behaviour: the avr box runs its own

constexpr Rule rules[] = {
    {.name = "chip",
     .value = Value::needed,
     .apply = read_chip,
     .syntax = "chip=24c00..24cm02|none",
     .help = "the chip in the socket (default 24c02)",
     .programs = chip_and_socket},
    {.name = "select",
     .value = Value::needed,
     .apply = read_select,
     .syntax = "select=pins|ignored",
     .help = "the chip compares the select's address bits with its pins, tied\nlow (default), or ignores them",
     .programs = chip_and_socket},
    {.name = "page",
     .value = Value::needed,
     .apply = read_page,
     .syntax = "page=N",
     .help = "the page a write latches: the type's (default), or a maker's\n(16 on a 24c01/02, 128 on a 24cm01)",
     .programs = chip_and_socket},
    {.name = "wp",
     .value = Value::optional,
     .apply = read_wp,
     .syntax = "wp[=ack|nack]",
     .help = "the WP pin tied high: writes change nothing, their data acknowledged\n(ack, the default) or not (nack)",
     .programs = chip_and_socket},
    {.name = "write_cycle",
     .value = Value::needed,
     .apply = read_write_cycle,
     .syntax = "write_cycle=MS",
     .help = "the chip's write cycle, 1 to 10 ms (default: the type's, 5 ms)",
     .programs = chip_and_socket},
    {.name = "max_khz",
     .value = Value::needed,
     .apply = read_max_khz,
     .syntax = "max_khz=N",
     .help = "the fastest clock the chip is rated for: above it a read now and\nthen returns a bit wrong",
     .programs = chip_and_socket},
    {.name = "image",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.image = non_empty_path(name, v); },
     .syntax = "image=PATH",
     .help = "keep the chip's contents in PATH (created all FFh when missing)",
     .programs = chip_and_socket},
    {.name = "socket",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.socket = non_empty_path(name, v); },
     .syntax = "socket=PATH",
     .help = "PATH holds empty or a chip type, read again before each command",
     .programs = emulated},
    {.name = "version",
     .value = Value::needed,
     .apply = [](Reading& r, Text, Text v) { r.options.version = v; },
     .syntax = "version=TEXT",
     .help = "the answer to the firmware query (default 1.0)",
     .programs = emulated},
    {.name = "version_hex",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.version = parse_hex_bytes(name, v); },
     .syntax = "version_hex=HEX",
     .help = "the same as bytes, two hex digits each (for a comma or a NUL)",
     .programs = emulated},
    {.name = "timing",
     .value = Value::needed,
     .apply = read_timing,
     .syntax = "timing=wire|fast",
     .help = "9600 baud, 100 kHz I2C and 5 ms write cycles (default), or no delays",
     .avr_help = "wire: the processor runs in real time (default); fast: as fast as the\nhost can, the line and the "
                 "bus keeping their simulated timing"},
    {.name = "silent",
     .value = Value::none,
     .apply = [](Reading& r, Text, Text) { r.options.silent = true; },
     .syntax = "silent",
     .help = "answer nothing",
     .programs = emulated},
    {.name = "lines",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.lines_off = choice(name, v, "off", "on"); },
     .syntax = "lines=off|on",
     .help = "off: CTS and DSR off (the probe sees the controller but not the box)",
     .programs = built_in},
    {.name = "absent",
     .value = Value::none,
     .apply = [](Reading& r, Text, Text) { r.options.absent = true; },
     .syntax = "absent",
     .help = "no serial controller at all",
     .programs = built_in},
    {.name = "stuck",
     .value = Value::needed,
     .apply = read_fault,
     .syntax = "stuck=A:V[;A:V]",
     .help = "cell A always reads V"},
    {.name = "flaky",
     .value = Value::needed,
     .apply = read_fault,
     .syntax = "flaky=A:N[;A:N]",
     .help = "the first N reads or writes at A answer a wrong byte",
     .avr_help = "the first N reads at A answer a wrong byte"},
    {.name = "drop",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.drop = parse_count(name, v); },
     .syntax = "drop=N",
     .help = "fall silent after N commands",
     .programs = emulated},
    {.name = "stray",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.stray = parse_count(name, v, max_stray); },
     .syntax = "stray=N",
     .help = "N unasked bytes A5h after the next answer",
     .programs = emulated},
    {.name = "log",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.log = non_empty_path(name, v); },
     .syntax = "log=PATH",
     .help = "one line per command: SECONDS IN -> OUT"},
    {.name = "fast",
     .value = Value::none,
     .apply = [](Reading& r, Text, Text) { r.options.fast = true; },
     .syntax = "fast",
     .help = "speak the fast link: \"N\" answers F1h, \"X\" rate mode switches\nto 250000, 500000 or 1000000 baud and "
             "frames r, w, q",
     .programs = emulated},
    {.name = "flip_request",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { read_frames(r.options.flip_request, name, v); },
     .syntax = "flip_request=K[;K]",
     .help = "invert one byte of the K-th fast frame on its way in (the box\nanswers '?'); fast frames count from 1, "
             "\"X\" not counted",
     .programs = emulated},
    {.name = "flip_hello",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { r.options.flip_hello = parse_count(name, v, max_stray); },
     .syntax = "flip_hello=N",
     .help = "the first N hellos go out one bit away (F9h)",
     .programs = emulated},
    {.name = "flip_reply",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { read_frames(r.options.flip_reply, name, v); },
     .syntax = "flip_reply=K[;K]",
     .help = "invert one data byte of the K-th frame's reply on its way out",
     .programs = emulated},
    {.name = "lose_reply",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { read_frames(r.options.lose_reply, name, v); },
     .syntax = "lose_reply=K[;K]",
     .help = "carry the K-th frame out, lose its reply",
     .programs = emulated},
    {.name = "stop_reply",
     .value = Value::needed,
     .apply = [](Reading& r, Text name, Text v) { read_frames(r.options.stop_reply, name, v); },
     .syntax = "stop_reply=K[;K]",
     .help = "send half of the K-th frame's reply, then start afresh: plain at 9600,\none-byte mode, select A0h",
     .programs = emulated},
};

bool takes(const Rule& rule, BoxProgram program) { return (rule.programs & static_cast<unsigned>(program)) != 0; }

const Rule& rule_named(std::string_view name, std::string_view item) {
    for (const Rule& rule : rules) {
        if (rule.name == name) return rule;
    }
    bad(name.empty() ? item : name, "unknown box option");
}

void read_item(Reading& reading, const OptionItem& item) {
    const Rule& rule = rule_named(item.name, item.text);
    if (rule.value == Value::needed && !item.value)
        bad(item.name, "needs a value (" + std::string(item.name) + "=...)");
    if (rule.value == Value::none && item.value) bad(item.name, "takes no value");
    rule.apply(reading, item.name, item.value.value_or(std::string_view{}));
}

void check_faults(Reading& reading) {
    BoxOptions& options = reading.options;
    for (const auto& [name, value] : reading.faults) {
        const bool stuck = name == "stuck";
        for (const auto& [address, number] : parse_address_pairs(name, value, options, stuck ? 0xFF : 0xFFFFFFFFu)) {
            if (stuck) options.stuck[address] = static_cast<std::uint8_t>(number);
            else options.flaky[address] = number;
        }
    }
}

void check_chip(const BoxOptions& options) {
    if (!options.image.empty() && !options.chip) bad("image", "there is no chip (chip=none)");
    if (options.variant.page && options.chip && !page_size(*options.chip, options.variant)) {
        bad("page", "no " + std::string(geometry(*options.chip).name) + " has a page of " +
                        std::to_string(*options.variant.page) + " bytes");
    }
}

void check_fast_faults(const BoxOptions& options) {
    if (options.fast) return;
    if (options.flip_hello != 0) bad("flip_hello", "needs fast (a box without it sends no hello)");
    const std::pair<std::string_view, const std::set<std::size_t>*> faults[] = {{"flip_request", &options.flip_request},
                                                                                {"flip_reply", &options.flip_reply},
                                                                                {"lose_reply", &options.lose_reply},
                                                                                {"stop_reply", &options.stop_reply}};
    for (const auto& [name, frames] : faults) {
        if (!frames->empty()) bad(name, "needs fast (a box without it takes no fast frames)");
    }
}

}  // namespace

BoxOptions parse_box_options(std::string_view text) {
    Reading reading;
    for (const OptionItem& item : option_items(text)) read_item(reading, item);
    check_faults(reading);
    check_chip(reading.options);
    check_fast_faults(reading.options);
    return reading.options;
}

std::string box_options_usage(BoxProgram program) {
    std::string text;
    for (const Rule& rule : rules) {
        if (!takes(rule, program)) continue;
        const bool avr = program == BoxProgram::avr;
        text += option_usage_line(rule.syntax, avr && !rule.avr_help.empty() ? rule.avr_help : rule.help);
    }
    return text;
}

std::vector<std::string_view> box_option_names(BoxProgram program) {
    std::vector<std::string_view> names;
    for (const Rule& rule : rules)
        if (takes(rule, program)) names.push_back(rule.name);
    return names;
}

}  // namespace cobaltine::sim
