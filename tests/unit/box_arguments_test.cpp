// cobaltine-box's command line: what its parser makes of the arguments, and its help, which
// comes from the parser's own switches, the registry's bus rows and the box options' table.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "adapters/registry/adapter_registry.hpp"
#include "box/server/box_arguments.hpp"
#include "sim/box_options.hpp"

namespace cobaltine::box {
namespace {

// The switches of the help's option column: "  -h,--help ..." gives -h and --help.
std::set<std::string> listed_switches(const std::string& help) {
    std::istringstream lines(help);
    std::set<std::string> out;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  -")) continue;
        std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
        for (std::string name; std::getline(names, name, ',');) out.insert(name);
    }
    return out;
}

// What the parser made of them, in one line.
std::string said(const std::variant<box::BoxArguments, box::ArgumentsRefused>& result) {
    if (const auto* refused = std::get_if<box::ArgumentsRefused>(&result)) return "refused: " + refused->message;
    const BoxArguments& a = std::get<BoxArguments>(result);
    if (a.help) return "help";
    return "link=" + a.link + " i2c=" + a.i2c_device + " options=" + a.options_text;
}

TEST(BoxArguments, ParseIntoSwitchesAndOneOptionListOrSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{}, "link= i2c= options="},
        {{"chip=24c16", "silent", "stuck=1:2"}, "link= i2c= options=chip=24c16,silent,stuck=1:2"},
        {{"--link", "/tmp/box", "--i2c=model,chip=24c02"}, "link=/tmp/box i2c=model,chip=24c02 options="},
        {{"--link=/tmp/box", "fast"}, "link=/tmp/box i2c= options=fast"},
        {{"chip=24c02", "-h", "-x"}, "help"},
        {{"--help"}, "help"},
        {{"-x"}, "refused: unknown argument -x"},
        {{"chip=24c02", "--lin", "x"}, "refused: unknown argument --lin"},
        {{"--", "fast"}, "refused: unknown argument --"},
        {{"--link"}, "refused: --link needs a path"},
        {{"--link="}, "refused: --link needs a path"},
        {{"fast", "--i2c"}, "refused: --i2c needs a device"},
    };
    for (const Case& c : cases) {
        std::string words;
        for (const std::string& word : c.arguments) words += " " + word;
        EXPECT_EQ(said(box::parse_box_arguments(c.arguments)), c.said) << "arguments:" << words;
    }
}

constexpr adapters::OptionRow probe_options[] = {
    adapters::pins_option,
    {.name = "level",
     .syntax = "level=0..3",
     .help = "the probe's drive level",
     .read = adapters::read_number<3>,
     .problem = "expected 0 to 3",
     .quotes_value = true},
};
const adapters::AdapterRow probe_row{.prefix = "probe",
                                     .name = "a bench probe",
                                     .kind = adapters::PortKind::bus,
                                     .usage = "probe:NAME",
                                     .place_required = true,
                                     .options = probe_options};

TEST(BoxArguments, HelpNamesEverySwitchEveryBusAdapterAndEveryBoxOption) {
    const adapters::AdapterRegistration registration(probe_row);
    const std::string help = box::box_usage();
    EXPECT_TRUE(help.starts_with("Usage: cobaltine-box [--link PATH] [OPTIONS]\n")) << help;
    const std::vector<std::string> switches = box::box_switches();
    EXPECT_EQ(listed_switches(help), std::set<std::string>(switches.begin(), switches.end())) << help;
    for (const char* line :
         {"cobaltine-box [--link PATH] --i2c i2c:/dev/i2c-N[,pins=0..7]\n",
          "cobaltine-box [--link PATH] --i2c probe:NAME[,pins=0..7][,level=0..3]\n",
          "\n  level=0..3        the probe's drive level\n", "\n  -h,--help         show this text\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line << " not in:\n" << help;
    EXPECT_EQ(help.find("pins=0..7         "), help.rfind("pins=0..7         ")) << "pins listed twice:\n" << help;
    EXPECT_NE(help.find(sim::box_options_usage(sim::BoxProgram::emulator)), std::string::npos) << help;
}

}  // namespace
}  // namespace cobaltine::box
