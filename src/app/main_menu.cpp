#include "app/main_menu.hpp"

#include <algorithm>
#include <string>

#include "app/device_types.hpp"
#include "app/session.hpp"
#include "services/line_entry.hpp"
#include "services/text.hpp"

namespace cobaltine {
namespace {

constexpr std::string_view title = "Cobaltine v1.5    I2C EEPROM Programmer";
constexpr std::string_view author = "by the Cobaltine team";
constexpr int author_column = 57;

// The box rows, in code page 437: DAh C4h BFh B3h C0h D9h.
std::string box_row(std::string_view entry, std::string_view box_part) {
    std::string row(entry);
    row.resize(48, ' ');
    row += box_part;
    return row;
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

constexpr char tl = '\xDA', hz = '\xC4', tr = '\xBF', vt = '\xB3', bl = '\xC0', br = '\xD9';

}  // namespace

void DrawMainMenu(Session& session) {
    Console& con = session.console;
    const WorkingState& st = session.state;

    std::string row1(title);
    row1.resize(author_column - 1, ' ');
    row1 += author;
    con.print_line(row1);
    con.print_line("Firmware v" + st.firmware_version);
    con.print_line(std::string(49, ' ') + "* Type: " + std::string(device_type_info(st.device_type).name));
    con.print_line("Main menu");
    con.print_line(box_row("  1. DIR", tl + repeat(hz, 30) + tr));
    con.print_line(box_row("  2. Load BIN file to memory buffer", vt + repeat(' ', 30) + vt));
    con.print_line(box_row("  3. Save memory buffer to disk", vt + repeat(' ', 22) + tl + repeat(hz, 7) + tr));
    con.print_line(box_row("  4. Display memory buffer", vt + repeat(' ', 22) + vt + "COUNTER" + vt));
    con.print_line(box_row("  5. Clear buffer (fill with FFh)", vt + repeat(' ', 22) + vt + " 0000h " + vt));
    con.print_line(box_row("", bl + repeat(hz, 22) + bl + repeat(hz, 7) + br));
    con.print_line("  T. Type select");
    con.print_line("  B. Blank check");
    con.print_line("  D. Display                                     C. Select port (" + st.port_name + ")");
    con.print_line("  R. Read");
    con.print_line("  E. Erase (fill with FFh)");
    con.print_line("  P. Program");
    con.print_line("  V. Verify");
    con.print_line("  Q. Quit");
    con.print_line("");
    if (st.port_state == PortState::closed) {
        con.set_colours(28);
        con.print("Warning: ");
        con.set_colours(7);
        con.print_line("Port not open (no cable connected) !");
    }
}

bool MainMenuPass(Session& session, const std::vector<MenuCommand>& commands) {
    Console& con = session.console;
    con.clear();
    DrawMainMenu(session);
    con.place_cursor(22, 1);
    std::string choice = line_entry(con, session.speaker, "Select which number: ");
    if (choice.size() != 1) return true;
    choice = upper_case(choice);
    if (menu_key_order.find(choice[0]) == std::string_view::npos) return true;
    if (choice[0] == 'Q') {
        Quit(session);
        return false;
    }
    auto it = std::find_if(commands.begin(), commands.end(),
                           [&](const MenuCommand& c) { return c.key == choice[0]; });
    if (it != commands.end()) it->run(session);
    return true;
}

void RunMainLoop(Session& session, const std::vector<MenuCommand>& commands) {
    while (MainMenuPass(session, commands)) {
    }
}

void Quit(Session& session) {
    session.console.line_end();
    session.channels.close_all();
    session.console.refresh();
}

}  // namespace cobaltine
