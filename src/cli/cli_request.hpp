#pragma once
// What the command line asks for, once its arguments are understood.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "cli/production_options.hpp"
#include "formats/image_format.hpp"

namespace cobaltine::cli {

enum class Subcommand { read, program, verify, erase, blank, dump, ports, info, detect, log, backups };

// A maker's marking that --type took for a type, and the page the maker gives the part.
struct TypeMarking {
    std::string text;  // as given, in upper case: "M24C02-WMN6TP"
    std::size_t page;
};

struct CliRequest {
    Subcommand command = Subcommand::info;
    std::string file;
    std::vector<std::string> ports;  // as given; empty: the first of COM1, COM2 with a box
    std::optional<DeviceType> type;
    std::optional<TypeMarking> marking;  // where --type gave a maker's marking, not the type's name
    formats::ImageFormat format = formats::ImageFormat::bin;
    bool format_given = false;        // by --format, not by the file's name
    bool allow_unterminated = false;  // program, verify: an S-record without end record or count
    bool json = false;
    bool quiet = false;
    bool all = false;
    bool every_page = false;          // program, erase: write the pages that already hold the image too
    bool write_test = false;          // detect: may write one byte at a time, and write it back
    bool twice = false;               // read: on a box without frames, read twice and compare
    ProductionOptions production;     // program, erase, verify: --log, --serial, --repeat; log: its FILE
    std::optional<long long> offset;  // --offset, --length: the part of the chip the pass covers
    std::optional<long long> length;
    bool keep_rest = false;      // program: write only the bytes the file gives
    std::string sha256;          // verify: the SHA-256 the range must have, in place of a file (lower case)
    bool no_backup = false;      // program, erase: write without keeping the old contents first
    bool fix_checksums = false;  // program: an EDID's or SPD's checksums corrected in the image first
    bool force = false;          // no check that the chip answers like the type
};

}  // namespace cobaltine::cli
