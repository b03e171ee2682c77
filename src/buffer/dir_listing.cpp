#include "buffer/dir_listing.hpp"

#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "buffer/wide_listing.hpp"
#include "services/command_runner.hpp"
#include "services/failure.hpp"
#include "services/line_entry.hpp"
#include "services/text.hpp"

namespace cobaltine {

std::string dir_command_text(std::string_view path) { return "DIR " + upper_case(path) + "/W /P /ON"; }

void DirListing(Session& session) {
    Console& console = session.console;
    const std::string path = line_entry(console, session.speaker, "Enter path: ");
    console.clear();
    if (const auto interpreter = command_interpreter()) {
        try {
            run_command(console, *interpreter, dir_command_text(path));
        } catch (const Failure& failure) {
            // A path too long for the command text, or no interpreter to start: told here.
            console.print_line(failure.text());
            session.speaker.beep();
        }
    } else {
        // File names are case-sensitive here: the path is listed as typed.
        ShowWideListing(session, path);
    }
    WaitForKey(session);
}

}  // namespace cobaltine
