#include "cli/production_options.hpp"

#include <CLI/CLI.hpp>

#include <stdexcept>

#include "cli/subcommand.hpp"
#include "services/failure.hpp"

namespace cobaltine::cli {

bool takes_production_options(Subcommand command) {
    return command == Subcommand::program || command == Subcommand::erase || command == Subcommand::verify;
}

void add_production_options(CLI::App& sub, const SubcommandRow& row, ProductionFields& fields) {
    if (row.command == Subcommand::log) {
        sub.add_option("FILE", fields.log_file, "the log that --log wrote")->required();
        return;
    }
    if (!takes_production_options(row.command)) return;
    sub.add_option("--log", fields.log_file, "append one JSON line for each chip to FILE, synced before the next chip")
        ->type_name("FILE");
    sub.add_flag("--repeat", fields.repeat,
                 "chip after chip: wait until a chip answers in the socket, do the work, wait until it is taken "
                 "out; Ctrl+C ends the run between two chips");
    if (row.command != Subcommand::program) return;
    sub.add_option("--serial", fields.serial,
                   "write a number that moves on for each chip at ADDR, LEN bytes: le, be (binary), bcd, dec or "
                   "hex (ASCII, zero-padded); START 0 and STEP 1 unless given")
        ->type_name("ADDR:LEN[:START[:STEP]][:FORMAT]")
        ->check(CLI::Validator(
            [](const std::string& text) {
                try {
                    parse_serial_field(text);
                } catch (const Failure& e) {
                    return e.text();
                }
                return std::string();
            },
            "", "SERIAL"));
    sub.add_option("--serial-file", fields.serial_file,
                   "where the next serial number is kept (default: the log's name with .serial)")
        ->type_name("PATH");
}

std::optional<std::string> finish_production_options(const ProductionFields& fields, ProductionOptions& options) {
    options.log_file = fields.log_file;
    options.repeat = fields.repeat;
    if (fields.serial.empty()) {
        if (!fields.serial_file.empty()) return "--serial-file goes with --serial";
        return std::nullopt;
    }
    options.serial = parse_serial_field(fields.serial);
    options.serial_file = fields.serial_file;
    if (options.serial_file.empty()) {
        if (fields.log_file.empty()) return "--serial needs --serial-file PATH or --log FILE to keep the next number";
        options.serial_file = default_serial_file(fields.log_file);
    }
    return std::nullopt;
}

std::string default_serial_file(const std::string& log_file) { return log_file + ".serial"; }

}  // namespace cobaltine::cli
