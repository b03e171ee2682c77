// -p and --port take one port each: the word after the port is the command's FILE (or a
// mistake), never a second port; several ports are -p given again.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/exit_status.hpp"
#include "cli/parse_request.hpp"

namespace cobaltine {
namespace {

std::string line_of(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments) line += a + " ";
    return line;
}

TEST(PortOption, EachTakesOnePortAndTheWordAfterItIsTheFile) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> ports;
        std::string file;
    };
    const std::vector<Case> cases{
        {{"verify", "-t", "24c02", "-p", "sim:", "x.bin"}, {"sim:"}, "x.bin"},
        {{"verify", "-t", "24c02", "--port", "sim:", "x.bin"}, {"sim:"}, "x.bin"},
        {{"verify", "-t", "24c02", "--port=sim:", "x.bin"}, {"sim:"}, "x.bin"},
        {{"verify", "-t", "24c02", "-p", "sim:", "-p", "COM2", "x.bin"}, {"sim:", "COM2"}, "x.bin"},
        {{"program", "-t", "24c02", "-p", "sim:", "x.bin"}, {"sim:"}, "x.bin"},
        {{"program", "-t", "24c02", "-p", "sim:", "--port=COM2", "-p", "COM1", "x.bin"},
         {"sim:", "COM2", "COM1"},
         "x.bin"},
        {{"read", "-t", "24c02", "-p", "sim:", "x.bin"}, {"sim:"}, "x.bin"},
        {{"erase", "-t", "24c02", "-p", "sim:", "-p", "COM2"}, {"sim:", "COM2"}, ""},
        {{"blank", "-t", "24c02", "--port", "sim:"}, {"sim:"}, ""},
        {{"dump", "-t", "24c02", "-p", "sim:"}, {"sim:"}, ""},
        {{"info", "-t", "24c02", "-p", "sim:", "-p", "COM2"}, {"sim:", "COM2"}, ""},
        {{"detect", "-p", "sim:"}, {"sim:"}, ""},
        {{"ports", "-p", "sim:", "-p", "COM2"}, {"sim:", "COM2"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(line_of(c.arguments));
        const auto parsed = cli::parse_request(c.arguments);
        const auto* request = std::get_if<cli::CliRequest>(&parsed);
        ASSERT_NE(request, nullptr) << std::get<cli::ParseEnd>(parsed).err;
        EXPECT_EQ(request->ports, c.ports);
        EXPECT_EQ(request->file, c.file);
    }
}

// Two ports after one -p, as a script might have written them: a usage error that names
// the word left over, on every command.
TEST(PortOption, TwoPortsAfterOneFlagAreAMistake) {
    const std::vector<std::vector<std::string>> cases{
        {"verify", "-t", "24c02", "-p", "sim:", "COM2", "x.bin"},
        {"program", "-t", "24c02", "-p", "sim:", "COM2", "x.bin"},
        {"read", "-t", "24c02", "-p", "sim:", "COM2", "x.bin"},
        {"erase", "-t", "24c02", "-p", "sim:", "COM2"},
        {"blank", "-t", "24c02", "-p", "sim:", "COM2"},
        {"dump", "-t", "24c02", "-p", "sim:", "COM2"},
        {"info", "-t", "24c02", "-p", "sim:", "COM2"},
        {"detect", "-p", "sim:", "COM2"},
        {"ports", "-p", "sim:", "COM2"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(line_of(arguments));
        const auto parsed = cli::parse_request(arguments);
        const auto* end = std::get_if<cli::ParseEnd>(&parsed);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->status, cli::exit_usage);
        EXPECT_NE(end->err.find(arguments.back()), std::string::npos) << end->err;
        EXPECT_NE(end->err.find("each -p or --port takes one port: give it again for another"), std::string::npos)
            << end->err;
    }
}

}  // namespace
}  // namespace cobaltine
