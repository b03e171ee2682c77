#pragma once
// The options of a production bench: --log, --serial, --serial-file and --repeat, taken by
// program (all four), erase and verify (--log and --repeat).
#include <optional>
#include <string>

#include "cli/serial_number.hpp"

namespace CLI {
class App;
}

namespace cobaltine::cli {

enum class Subcommand;
struct SubcommandRow;

struct ProductionOptions {
    std::string log_file;               // --log: one JSON line for each chip
    std::optional<SerialField> serial;  // --serial
    std::string serial_file;            // --serial-file, else beside the log
    bool repeat = false;                // --repeat: chip after chip until Ctrl+C
    bool any() const { return !log_file.empty() || serial || repeat; }
};

// What the parser fills in.
struct ProductionFields {
    std::string log_file;
    std::string serial;
    std::string serial_file;
    bool repeat = false;
};

bool takes_production_options(Subcommand command);
// The options on the subcommand where it takes them; `log` takes its FILE into log_file.
void add_production_options(CLI::App& sub, const SubcommandRow& row, ProductionFields& fields);
// The options once parsed (each was checked by the parser); a mistake only they show, as its text.
std::optional<std::string> finish_production_options(const ProductionFields& fields, ProductionOptions& options);

// Where the serial state is kept when --serial-file is not given: beside the log.
std::string default_serial_file(const std::string& log_file);

}  // namespace cobaltine::cli
