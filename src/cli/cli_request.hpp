#pragma once
// What the command line asks for, once its arguments are understood.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/device_types.hpp"
#include "formats/image_format.hpp"

namespace cobaltine::cli {

enum class Subcommand { read, program, verify, erase, blank, dump, ports, info };

struct SubcommandInfo {
    Subcommand command;
    std::string_view name;
    std::string_view summary;
    bool takes_file;
    bool takes_json;
    bool works_on_device;  // needs --type; sends the mode first
    bool gang;             // may run on several ports at once
};

// The table of subcommands, in the order the help lists them.
const std::vector<SubcommandInfo>& subcommands();
const SubcommandInfo& info_of(Subcommand command);
bool names_subcommand(std::string_view argument);

struct CliRequest {
    Subcommand command = Subcommand::info;
    std::string file;
    std::vector<std::string> ports;  // as given; empty: the first of COM1, COM2 with a box
    std::optional<DeviceType> type;
    formats::ImageFormat format = formats::ImageFormat::bin;
    bool json = false;
    bool quiet = false;
    bool all = false;
};

}  // namespace cobaltine::cli
