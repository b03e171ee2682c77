#include "adapter/adapter_mapping.hpp"

#include <cerrno>
#include <stdexcept>

#include "adapter/adapter_table.hpp"
#include "sim/box_options.hpp"

namespace cobaltine::adapter {

namespace {

constexpr std::uint32_t max_pins = 7;
constexpr std::uint32_t max_unplug_after = 1000000;
constexpr std::uint32_t max_max_read = 65535;

constexpr NackErrno nack_table[] = {
    {"enxio", ENXIO},
    {"eio", EIO},
    {"eremoteio", EREMOTEIO},
    {"etimedout", ETIMEDOUT},
};

[[noreturn]] void bad_option(std::string_view option, std::string_view why) {
    throw std::invalid_argument(std::string(option) + ": " + std::string(why));
}

// "i2c:/dev/i2c-1,pins=2" -> "i2c"; "ch341a,speed=100" -> "ch341a".
std::string_view prefix_of(std::string_view mapping) { return mapping.substr(0, mapping.find_first_of(":,")); }

std::uint32_t number_option(const box::OptionItem& item, std::uint32_t max, std::string_view what) {
    const std::string_view value = item.value.value_or(std::string_view{});
    const auto number = box::parse_box_number(value, max);
    if (!item.value || !number)
        bad_option(item.name, "expected " + std::string(what) + ", got '" + std::string(value) + "'");
    return *number;
}

}  // namespace

std::span<const NackErrno> nack_errnos() { return nack_table; }

bool is_adapter_mapping(std::string_view mapping) { return adapter_row(prefix_of(mapping)) != nullptr; }

namespace {

// The device after the prefix's ':' (a path, a place, or "model"); rest is left at the options.
void read_place(AdapterMapping& mapping, const AdapterRow& row, std::string_view text, std::string_view& rest) {
    if (rest.starts_with(':')) {
        rest.remove_prefix(1);
        const std::size_t comma = rest.find(',');
        mapping.place = std::string(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma);
    }
    if (row.place_required && mapping.place.empty()) bad_option(text, "names no device");
    if (!mapping.place.empty() && !mapping.is_model() && !row.place_ok(mapping.place))
        bad_option(mapping.place, "not a place of this adapter");
}

// The Linux drivers' ways, which only i2c:model takes.
void read_linux_model_option(AdapterMapping& mapping, const box::OptionItem& item) {
    if (mapping.prefix != "i2c") bad_option(item.name, "only i2c:model takes it");
    if (item.name == model_max_read_option) {
        mapping.max_read = number_option(item, max_max_read, "1 to 65535 bytes");
        if (*mapping.max_read == 0) bad_option(item.name, "expected 1 to 65535 bytes, got '0'");
        return;
    }
    const std::string_view value = item.value.value_or(std::string_view{});
    for (const NackErrno& nack : nack_table) {
        if (nack.name == value) {
            mapping.nack_errno = nack.error;
            return;
        }
    }
    bad_option(item.name, "expected enxio, eio, eremoteio or etimedout, got '" + std::string(value) + "'");
}

// An option only the model place takes; false for any other.
bool read_model_option(AdapterMapping& mapping, const box::OptionItem& item) {
    if (!mapping.is_model()) return false;
    if (item.name == model_smbus_option && !item.value) {
        mapping.smbus = true;
    } else if (item.name == model_unplug_after_option) {
        mapping.unplug_after = number_option(item, max_unplug_after, "a number of transfers");
    } else if (item.name == model_nack_option || item.name == model_max_read_option) {
        read_linux_model_option(mapping, item);
    } else if (item.name == model_fail_at_option || item.name == model_time_out_at_option) {
        auto& at = item.name == model_fail_at_option ? mapping.fail_at : mapping.time_out_at;
        at = number_option(item, max_unplug_after, "a number of transfers");
        if (*at == 0) bad_option(item.name, "transfers are counted from 1");
    } else {
        // The chip model's own options, checked once they are all in.
        if (!mapping.chip_options.empty()) mapping.chip_options += ',';
        mapping.chip_options += std::string(item.text);
    }
    return true;
}

void read_option(AdapterMapping& mapping, const AdapterRow& row, const box::OptionItem& item) {
    if (item.name == "pins") {
        mapping.pins = static_cast<std::uint8_t>(number_option(item, max_pins, "0 to 7"));
    } else if (item.name == "speed" && row.takes_speed) {
        const auto speed = ch341a::speed_named(item.value.value_or(std::string_view{}));
        if (!speed) bad_option(item.name, "expected 20, 100, 400 or 750 kHz");
        mapping.speed = *speed;
        mapping.speed_given = true;
    } else if (!read_model_option(mapping, item)) {
        bad_option(item.name.empty() ? item.text : item.name, "unknown adapter option");
    }
}

}  // namespace

AdapterMapping parse_adapter_mapping(std::string_view text) {
    AdapterMapping mapping;
    mapping.prefix = std::string(prefix_of(text));
    const AdapterRow* row = adapter_row(mapping.prefix);
    if (row == nullptr) bad_option(text, "no such adapter");
    std::string_view rest = text.substr(mapping.prefix.size());
    read_place(mapping, *row, text, rest);
    for (const box::OptionItem& item : box::option_items(rest)) read_option(mapping, *row, item);
    if (mapping.is_model()) box::parse_box_options(mapping.chip_options);  // names a bad chip option now
    return mapping;
}

std::string adapter_mapping_usage() {
    return box::option_usage_line("i2c:/dev/i2c-N", "a Linux I2C adapter (i2c-dev)") +
           box::option_usage_line("ch341a[:BUS-PORT]",
                                  "a CH341A on USB: the first found, or the one at\nBUS-PORT (\"1-1.4\")") +
           box::option_usage_line("pins=0..7", "how the chip's A2..A0 are wired, when not all low") +
           box::option_usage_line("speed=KHZ", "the CH341A's I2C clock: 20, 100, 400 (default) or 750");
}

}  // namespace cobaltine::adapter
