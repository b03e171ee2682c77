// The manual pages list exactly the options the programs take: the box options of the
// built-in box and of cobaltine-box, and the port options, each from its own table; and
// cobaltine(1) names every option of every subcommand, as the parser's own help gives them,
// and every kind of port with its options, from the adapter registry's rows; cobaltine-box(1)
// names every switch of that program's parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "adapters/registry/adapter_registry.hpp"
#include "adapters/registry/model_places.hpp"
#include "adapters/serial_line/serial_line_adapter.hpp"
#include "app/port_map.hpp"
#include "box/server/box_arguments.hpp"
#include "cli/parse_request.hpp"
#include "cli/subcommand.hpp"
#include "sim/box_options.hpp"

namespace cobaltine {
namespace {

std::string man_page(const std::string& name) {
    std::ifstream in(std::string(COBALTINE_MAN_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options named by the tags (the line after each .TP) between the heading that starts
// with `from` and the next heading: each word right before "=", or the tag's one word.
std::set<std::string> tagged_options(const std::string& page, const std::string& from) {
    std::istringstream lines(page);
    std::set<std::string> names;
    bool inside = false;
    bool tag_next = false;
    const std::regex escapes(R"(\\f[BIRP]|\\-|")");
    const std::regex before_equals(R"(([a-z_]+)=)");
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH") || line.starts_with(".SS")) {
            inside = line.substr(4).starts_with(from);
            continue;
        }
        if (!inside) continue;
        if (line == ".TP") {
            tag_next = true;
            continue;
        }
        if (!tag_next) continue;
        tag_next = false;
        const std::string raw = line.substr(line.find(' ') + 1);
        if (raw.starts_with("\\-")) continue;  // a program's own switch (--link), no option
        const std::string tag = std::regex_replace(raw, escapes, " ");
        bool any = false;
        for (std::sregex_iterator m(tag.begin(), tag.end(), before_equals), end; m != end; ++m) {
            names.insert((*m)[1]);
            any = true;
        }
        if (!any) {
            std::istringstream words(tag);
            std::string word;
            words >> word;
            names.insert(word);
        }
    }
    return names;
}

template <typename Names>
std::set<std::string> as_set(const Names& names) {
    return {std::begin(names), std::end(names)};
}

// The registry's bus adapters.
std::vector<const adapters::AdapterRow*> bus_adapter_rows() {
    std::vector<const adapters::AdapterRow*> rows;
    for (const adapters::RegistryLine& line : adapters::registry_lines())
        if (line.row->kind == adapters::PortKind::bus) rows.push_back(line.row);
    return rows;
}

// A line of roff as it reads: font changes and quotes gone, "\-" a hyphen.
std::string plain(const std::string& roff) {
    static const std::regex fonts(R"(\\f[BIRP]|")");
    static const std::regex hyphens(R"(\\-)");
    static const std::regex spaces(R"(\\~)");
    return std::regex_replace(std::regex_replace(std::regex_replace(roff, fonts, ""), hyphens, "-"), spaces, " ");
}

// The lines of the section whose heading (.SH or .SS) starts with `from`, up to the next
// heading; the whole page when `from` is empty.
std::vector<std::string> section(const std::string& page, const std::string& from) {
    std::istringstream lines(page);
    std::vector<std::string> out;
    bool inside = from.empty();
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH") || line.starts_with(".SS")) {
            if (!from.empty()) inside = plain(line.substr(4)).starts_with(from);
            continue;
        }
        if (inside) out.push_back(line);
    }
    return out;
}

// The tags (the line after each .TP) of those lines, as they read.
std::vector<std::string> tags(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == ".TP") out.push_back(plain(lines[i + 1].substr(lines[i + 1].find(' ') + 1)));
    return out;
}

// The words of the tags that are options: "-p", "--port".
std::set<std::string> tagged_switches(const std::vector<std::string>& tag_lines) {
    static const std::regex switch_word(R"((^|[^-\w])(--?[a-z][a-z0-9-]*))");  // --sha256 has digits
    std::set<std::string> out;
    for (const std::string& tag : tag_lines)
        for (std::sregex_iterator m(tag.begin(), tag.end(), switch_word), end; m != end; ++m) out.insert((*m)[2]);
    return out;
}

// The switches a help text lists in its option column: "  -p,--port TEXT ..." gives -p and --port.
std::set<std::string> listed_switches(const std::string& help) {
    static const std::regex option_line(R"(^  (-[^ ]+))");
    std::istringstream lines(help);
    std::set<std::string> out;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, option_line)) continue;
        std::istringstream names(m[1].str());
        for (std::string name; std::getline(names, name, ',');) out.insert(name);
    }
    return out;
}

std::string help_of(const std::vector<std::string>& arguments) {
    const auto parsed = cli::parse_request(arguments);
    const auto* end = std::get_if<cli::ParseEnd>(&parsed);
    return end == nullptr ? std::string() : end->out;
}

// What the program itself prints for `cobaltine --help`.
std::string program_help() {
    const std::string command = std::string(COBALTINE_BIN_DIR) + "/cobaltine --help";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char chunk[512];
    while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe.get())) out.append(chunk, n);
    return out;
}

// The text of the entry whose tag contains `tag`: the tag and the lines up to the next entry.
std::string entry(const std::string& page, const std::string& tag) {
    const std::vector<std::string> lines = section(page, "");
    std::string out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP" || plain(lines[i + 1]).find(tag) == std::string::npos) continue;
        for (std::size_t j = i + 1; j < lines.size() && lines[j] != ".TP" && lines[j] != ".PP"; ++j)
            out += plain(lines[j]) + "\n";
        return out;
    }
    return out;
}

TEST(ManPages, ListExactlyTheOptionsOfTheTables) {
    const std::string cobaltine = man_page("cobaltine.1");
    const std::string box = man_page("cobaltine-box.1");
    ASSERT_FALSE(cobaltine.empty());
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(tagged_options(cobaltine, "Port options"), as_set(port_option_names()));
    EXPECT_EQ(tagged_options(cobaltine, "BUILT\\-IN BOX"), as_set(sim::box_option_names(sim::BoxProgram::built_in)));
    EXPECT_EQ(tagged_options(box, "OPTIONS"), as_set(sim::box_option_names(sim::BoxProgram::emulator)));
}

TEST(ManPages, BoxPageNamesExactlyTheSwitchesOfItsParser) {
    const std::string page = man_page("cobaltine-box.1");
    ASSERT_FALSE(page.empty());
    std::vector<std::string> switch_tags = tags(section(page, "OPTIONS"));
    std::erase_if(switch_tags, [](const std::string& tag) { return !tag.starts_with('-'); });  // the box options
    EXPECT_EQ(tagged_switches(switch_tags), as_set(box::box_switches()));
}

TEST(ManPages, NameEverySubcommandAndEveryOptionItTakes) {
    const std::string page = man_page("cobaltine.1");
    ASSERT_FALSE(page.empty());
    const std::set<std::string> documented = tagged_switches(tags(section(page, "")));
    std::set<std::string> names;
    for (const cli::SubcommandRow& row : cli::subcommands()) {
        names.insert(std::string(row.name));
        const std::string help = help_of({std::string(row.name), "--help"});
        const std::set<std::string> options = listed_switches(help);
        // Only the list of backups needs no port.
        if (!row.lists_backups) {
            ASSERT_TRUE(options.contains("--port")) << row.name << "'s help lists no --port:\n" << help;
        }
        for (const std::string& option : options)
            EXPECT_TRUE(documented.contains(option)) << row.name << "'s " << option << " has no entry in cobaltine(1)";
    }
    std::set<std::string> subcommand_tags;
    for (const std::string& tag : tags(section(page, "Subcommands")))
        subcommand_tags.insert(tag.substr(0, tag.find(' ')));
    EXPECT_EQ(subcommand_tags, names);

    // The program's own switches, before any subcommand.
    const std::string help = program_help();
    ASSERT_NE(help.find("Usage: cobaltine"), std::string::npos) << help;
    static const std::regex long_switch(R"(--[a-z][a-z-]*)");
    for (std::sregex_iterator m(help.begin(), help.end(), long_switch), end; m != end; ++m)
        EXPECT_TRUE(documented.contains(m->str())) << "cobaltine " << m->str() << " has no entry in cobaltine(1)";
}

TEST(ManPages, NameEveryKindOfPortAndItsOptions) {
    const std::string page = man_page("cobaltine.1");
    ASSERT_FALSE(page.empty());
    // The port map's own kinds beside the adapter table's: the built-in box and no hardware.
    std::vector<std::string> kinds = {"COM1", "COM2", "sim:"};
    for (const adapters::AdapterRow* row : bus_adapter_rows())
        kinds.push_back(std::string(row->prefix) + (row->place_required ? ":" : ""));
    for (const char* where : {"--port", "COBALTINE_COM1"}) {
        const std::string text = entry(page, where);
        ASSERT_FALSE(text.empty()) << where;
        for (const std::string& kind : kinds)
            EXPECT_NE(text.find(kind), std::string::npos) << where << " lacks " << kind;
    }
    EXPECT_NE(entry(page, "COBALTINE_COM1").find("none"), std::string::npos);

    // Each adapter has its entry, and its model place too.
    const std::vector<std::string> adapter_tags = tags(section(page, "DIRECT ADAPTERS"));
    const std::vector<std::string> model_tags = tags(section(page, "The model place"));
    for (const adapters::AdapterRow* row : bus_adapter_rows()) {
        const std::string prefix(row->prefix);
        EXPECT_TRUE(std::any_of(adapter_tags.begin(), adapter_tags.end(),
                                [&](const std::string& tag) { return tag.starts_with(prefix); }))
            << prefix << " has no entry under DIRECT ADAPTERS";
        const std::string model = prefix + ":" + std::string(adapters::model_place);
        EXPECT_TRUE(std::any_of(model_tags.begin(), model_tags.end(),
                                [&](const std::string& tag) { return tag.find(model) != std::string::npos; }))
            << model << " has no entry under The model place";
    }

    // The adapters' options from their rows, the model's from its table.
    std::set<std::string> adapter_options;
    for (const adapters::AdapterRow* row : bus_adapter_rows())
        adapter_options.merge(as_set(adapters::option_names(row->options)));
    EXPECT_EQ(tagged_options(page, "Adapter options"), adapter_options);
    std::set<std::string> model_options = tagged_options(page, "The model place");
    std::erase_if(model_options, [](const std::string& name) { return name.find(':') != std::string::npos; });
    EXPECT_EQ(model_options, as_set(adapters::option_names(adapters::model_option_rows())));
}

}  // namespace
}  // namespace cobaltine
