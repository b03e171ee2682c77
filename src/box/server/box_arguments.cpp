#include "box/server/box_arguments.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "adapters/registry/adapter_registry.hpp"
#include "services/option_text.hpp"
#include "sim/box_options.hpp"

namespace cobaltine::box {

namespace {

constexpr const char* program = "cobaltine-box";
constexpr const char* synopsis_indent = "       ";

// The switches and the box options' place, each with its help; the rows of the help text
// come from these in this order.
struct CommandLine {
    CLI::App app{
        "Emulates the 24Cxx programmer box behind a pseudo-terminal. Prints the terminal's path as\n"
        "the first line on stdout, then serves the box until SIGTERM or SIGINT.",
        program};
    CLI::Option* link = nullptr;
    CLI::Option* i2c = nullptr;
    CLI::Option* box_options = nullptr;
    std::vector<std::string> options;

    explicit CommandLine(BoxArguments& a) {
        app.set_help_flag();  // the help text is rendered below, from these same definitions
        link = app.add_option("--link", a.link, "also make PATH a symbolic link to the terminal (removed on exit)")
                   ->type_name("PATH");
        i2c = app.add_option("--i2c", a.i2c_device,
                             "serve the open box with the real chip on a bus adapter, by its\n"
                             "mapping as above (/dev/i2c-N alone is i2c:/dev/i2c-N): the plain\n"
                             "commands and the fast link, at the rate the program sets on the\n"
                             "terminal. The I2C clock is the adapter's own. DEVICE\n"
                             "\"model,chip=24c256[,image=PATH]\" puts the chip model behind the\n"
                             "adapter's code instead, for trying it out.")
                  ->type_name("DEVICE");
        app.add_flag("-h,--help", a.help, "show this text");
        box_options =
            app.add_option("OPTIONS", options, "OPTIONS, comma-separated (several arguments are joined with commas):");
        app.footer(
            "Numbers: decimal (255) or hex (0xFF, FFh). lines=off and absent need the built-in box\n"
            "(sim:OPTIONS): a pseudo-terminal has neither modem lines nor a controller to take away.\n"
            "With fast the box reads the rate the program set on the terminal; bytes sent at another\n"
            "rate than the box's, either way, are lost.\n");
        app.allow_extras();
    }

    std::vector<const CLI::Option*> switches() const {
        return app.get_options([](const CLI::Option* option) { return option->nonpositional(); });
    }
};

// "--link PATH", "-h,--help".
std::string written(const CLI::Option& option) {
    const std::string value = option.get_type_name();
    return option.get_name(false, true) + (option.get_items_expected_max() == 0 ? "" : " " + value);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<const adapters::AdapterRow*> bus_rows() {
    std::vector<const adapters::AdapterRow*> rows;
    for (const adapters::RegistryLine& line : adapters::registry_lines())
        if (line.row->kind == adapters::PortKind::bus) rows.push_back(line.row);
    return rows;
}

// "ch341a[:BUS-PORT][,pins=0..7][,speed=KHZ]".
std::string mapping_synopsis(const adapters::AdapterRow& row) {
    std::string text(row.usage);
    for (const adapters::OptionRow& option : row.options) text += "[," + std::string(option.syntax) + "]";
    return text;
}

// The bus adapters' options, each once, in the order the rows give them.
std::string adapter_options_usage() {
    std::string text;
    std::set<std::string_view> seen;
    for (const adapters::AdapterRow* row : bus_rows())
        for (const adapters::OptionRow& option : row->options)
            if (seen.insert(option.name).second) text += option_usage_line(option.syntax, option.help);
    return text;
}

}  // namespace

std::variant<BoxArguments, ArgumentsRefused> parse_box_arguments(const std::vector<std::string>& arguments) {
    BoxArguments a;
    CommandLine line(a);
    try {
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        line.app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        const std::string what = e.what();
        for (const CLI::Option* option : line.switches()) {
            // CLI11 begins what it says of a switch with "NAME:" (its value missing, or the switch
            // given twice): say what the switch needs, in its own words.
            const std::string name = option->get_name();
            if (option->get_items_expected_max() != 0 && what.starts_with(name + ":"))
                return ArgumentsRefused{name + " needs a " + lower(option->get_type_name())};
        }
        return ArgumentsRefused{what};
    }
    if (a.help) return a;
    if (!line.app.remaining().empty()) return ArgumentsRefused{"unknown argument " + line.app.remaining().front()};
    for (const std::string& option : line.options) a.options_text += (a.options_text.empty() ? "" : ",") + option;
    return a;
}

std::string box_usage() {
    BoxArguments unused;
    const CommandLine line(unused);
    const std::string start = std::string(program) + " [" + written(*line.link) + "]";
    std::string text = "Usage: " + start + " [" + line.box_options->get_name(true) + "]\n";
    for (const adapters::AdapterRow* row : bus_rows())
        text += synopsis_indent + start + " " + line.i2c->get_name() + " " + mapping_synopsis(*row) + "\n";
    text += "\n" + line.app.get_description() + "\n\n";
    for (const CLI::Option* option : line.switches())
        text += option_usage_line(written(*option), option->get_description());
    text += "\nAdapter options (" + line.i2c->get_name() + " " + line.i2c->get_type_name() + ",OPTIONS):\n";
    text += adapter_options_usage();
    text += "\n" + line.box_options->get_description() + "\n";
    return text + sim::box_options_usage(sim::BoxProgram::emulator) + line.app.get_footer();
}

std::vector<std::string> box_switches() {
    BoxArguments unused;
    const CommandLine line(unused);
    std::vector<std::string> names;
    for (const CLI::Option* option : line.switches()) {
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

}  // namespace cobaltine::box
