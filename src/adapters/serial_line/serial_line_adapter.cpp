#include "adapters/serial_line/serial_line_adapter.hpp"

#include "adapters/serial_line/device_line.hpp"

namespace cobaltine {

namespace {

std::optional<std::uint32_t> read_boot_wait(std::optional<std::string_view> value) {
    return adapters::read_number_up_to(value, static_cast<std::uint32_t>(max_boot_wait.count()));
}

std::optional<std::uint32_t> read_fast(std::optional<std::string_view> value) {
    if (value == "off") return 0;
    const auto rate = adapters::read_number_up_to(value, wire::fast_rate_1m);
    if (rate && wire::is_fast_line_rate(*rate)) return rate;
    return std::nullopt;
}

// The port options: how each is written, its help and how it is read. The parser, the
// program's usage and the manual page's list come from these rows.
constexpr adapters::OptionRow port_option_rows[] = {
    {.name = "assume_lines",
     .syntax = "assume_lines",
     .help = "CTS and DSR count as on, whatever the adapter reports",
     .read = adapters::read_flag,
     .problem = "takes no value"},
    {.name = "boot_wait",
     .syntax = "boot_wait=MS",
     .help = "after the link opens, send nothing for MS milliseconds (at most\n10000) while the board starts",
     .read = read_boot_wait,
     .problem = "expected milliseconds up to 10000",
     .quotes_value = true},
    {.name = "fast",
     .syntax = "fast=RATE|off",
     .help = "the fast link's line rate: 250000, 500000 or 1000000 (default); off:\nthe plain commands always",
     .read = read_fast,
     .problem = "expected 250000, 500000, 1000000 or off",
     .quotes_value = true},
};

}  // namespace

PortOptions parse_port_options(std::string_view text) {
    adapters::OptionValues values;
    adapters::parse_options(port_option_rows, text, "unknown port option", values);
    PortOptions options;
    options.assume_lines = values.given("assume_lines");
    options.boot_wait = std::chrono::milliseconds(values.value_or("boot_wait", 0));
    options.fast_line_rate = values.value_or("fast", options.fast_line_rate);
    return options;
}

std::string port_options_usage() { return adapters::options_usage(port_option_rows); }

std::vector<std::string_view> port_option_names() { return adapters::option_names(port_option_rows); }

namespace adapters {

const AdapterRow serial_line_adapter{.prefix = "",
                                     .name = "a serial line to a box",
                                     .kind = PortKind::box_line,
                                     .usage = "a device path",
                                     .place_required = true,
                                     .place_ok = nullptr,
                                     .options = port_option_rows,
                                     .list = nullptr,
                                     .open = nullptr,
                                     .open_line = open_device_line};

}  // namespace adapters

}  // namespace cobaltine
