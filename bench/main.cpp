// cobaltine-bench: runs the performance measurements and reports each figure as a ratio
// with its parts, on the console and, with --out, as a Markdown page.
//
//   cobaltine-bench [--only GROUP[,GROUP...]] [--out FILE | --update FILE] [--no-plain] [--list]
//
// --update puts the figures of the groups run into a page that --out wrote earlier, in
// place of their old rows, and leaves the rest of it as it was. --no-plain leaves out
// fast-link's plain-protocol rows (about ten minutes) for a quick look.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "report.hpp"

namespace {

using namespace cobaltine::bench;

std::set<std::string> split(const std::string& list) {
    std::set<std::string> names;
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) names.insert(name);
    return names;
}

// The program as the reader would type it from the current folder.
std::string own_command(const char* argv0) {
    std::error_code ec;
    const auto relative = std::filesystem::relative(std::filesystem::absolute(argv0, ec), ec);
    return ec || relative.empty() ? std::string(argv0) : relative.string();
}

int usage() {
    std::cerr
        << "Usage: cobaltine-bench [--only GROUP[,GROUP...]] [--out FILE | --update FILE] [--no-plain] [--list]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> only;
    std::string out;
    std::string update;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            only = split(argv[++i]);
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--update" && i + 1 < argc) {
            update = argv[++i];
        } else if (arg == "--no-plain") {
            settings().plain_rows = false;
        } else if (arg == "--list") {
            for (const Group& g : all_groups()) std::cout << g.name << "\t" << g.title << "\n";
            return 0;
        } else {
            return usage();
        }
    }
    if (!out.empty() && !update.empty()) return usage();
    std::string old_page;
    if (!update.empty()) {
        std::ifstream file(update);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file) {
            std::cerr << "cobaltine-bench: cannot read " << update << "\n";
            return 1;
        }
        old_page = text.str();
    }
    ::signal(SIGPIPE, SIG_IGN);  // a program that went away must not end the measurements

    const std::vector<Group> groups = all_groups();
    for (const std::string& name : only) {
        bool known = false;
        for (const Group& g : groups) known = known || g.name == name;
        if (!known) {
            std::cerr << "cobaltine-bench: no group " << name << " (see --list)\n";
            return 2;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    std::vector<GroupResult> results;
    bool failed = false;
    for (const Group& g : groups) {
        if (!only.empty() && !only.count(g.name)) continue;
        std::cout << "== " << g.title << " (" << g.name << ")" << std::endl;
        GroupResult r{&g, {}, {}};
        try {
            r.figures = g.run();
        } catch (const std::exception& e) {
            r.error = e.what();
            failed = true;
            std::cout << "   failed: " << r.error << std::endl;
        }
        for (const Figure& f : r.figures) {
            std::cout << "   " << f.name << ": " << value_text(f);
            if (f.within) std::cout << "  [" << f.budget << (*f.within ? ": within" : ": OVER") << "]";
            std::cout << "\n      " << f.parts << std::endl;
        }
        results.push_back(std::move(r));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (!out.empty()) {
        std::ofstream file(out, std::ios::trunc);
        file << markdown_report(this_machine(), results, own_command(argv[0]), elapsed);
        if (!file) {
            std::cerr << "cobaltine-bench: cannot write " << out << "\n";
            return 1;
        }
        std::cout << "Wrote " << out << std::endl;
    }
    if (!update.empty()) {
        std::ofstream file(update, std::ios::trunc);
        file << updated_report(old_page, this_machine(), results, own_command(argv[0]));
        if (!file) {
            std::cerr << "cobaltine-bench: cannot write " << update << "\n";
            return 1;
        }
        std::cout << "Updated " << update << std::endl;
    }
    return failed ? 1 : 0;
}
