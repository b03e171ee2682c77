#pragma once
// What the command line asks for, once its arguments are understood.
#include <optional>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "formats/image_format.hpp"

namespace cobaltine::cli {

enum class Subcommand { read, program, verify, erase, blank, dump, ports, info };

struct CliRequest {
    Subcommand command = Subcommand::info;
    std::string file;
    std::vector<std::string> ports;  // as given; empty: the first of COM1, COM2 with a box
    std::optional<DeviceType> type;
    formats::ImageFormat format = formats::ImageFormat::bin;
    bool json = false;
    bool quiet = false;
    bool all = false;
    bool twice = false;  // read: on a box without frames, read twice and compare
};

}  // namespace cobaltine::cli
