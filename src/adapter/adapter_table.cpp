#include "adapter/adapter_table.hpp"

namespace cobaltine::adapter {

namespace {

constexpr AdapterRow rows[] = {
    {.prefix = "i2c",
     .place_required = true,
     .takes_speed = false,
     .place_ok = linux_i2c_place_ok,
     .open = open_linux_i2c_adapter},
    {.prefix = "ch341a",
     .place_required = false,
     .takes_speed = true,
     .place_ok = ch341a_place_ok,
     .open = open_ch341a_adapter},
};

}  // namespace

std::span<const AdapterRow> adapter_rows() { return rows; }

const AdapterRow* adapter_row(std::string_view prefix) {
    for (const AdapterRow& row : rows)
        if (row.prefix == prefix) return &row;
    return nullptr;
}

}  // namespace cobaltine::adapter
