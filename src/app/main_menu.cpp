#include "app/main_menu.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/device_types.hpp"
#include "app/session.hpp"
#include "services/frame.hpp"
#include "services/line_entry.hpp"
#include "services/text.hpp"

namespace cobaltine {
namespace {

constexpr std::string_view title = "Cobaltine v1.5    I2C EEPROM Programmer";
constexpr std::string_view author = "by the Cobaltine team";
constexpr int author_column = 57;
constexpr int type_column = 50;
constexpr int blank_row = 19;

// The box at the right of rows 5 to 10, with the COUNTER box in its lower right corner.
constexpr std::size_t box_inner = 30;
constexpr std::size_t counter_inner = 7;
constexpr std::size_t counter_left = box_inner - counter_inner - 1;  // its right side is the box's

constexpr std::size_t box_height = menu_box_last_row - first_menu_command_row + 1;

std::array<std::string, box_height> box_rows() {
    using namespace frame;
    const std::string beside_counter = vertical + std::string(counter_left, ' ');
    return {
        top(box_inner),
        side("", box_inner),
        beside_counter + top(counter_inner),
        beside_counter + side("COUNTER", counter_inner),
        beside_counter + side(" 0000h ", counter_inner),
        bottom_left + std::string(counter_left, horizontal) + bottom(counter_inner),
    };
}

// Puts text at the column of a row that is still blank there.
void put(std::string& row, int column, std::string_view text) {
    const auto at = static_cast<std::size_t>(column - 1);
    if (row.size() > at) throw std::logic_error("menu entries overlap");
    row.resize(at, ' ');
    row += text;
}

// Left to right along each row, so that an entry over another one is found.
std::vector<const MenuCommand*> in_screen_order(std::span<const MenuCommand> commands) {
    std::vector<const MenuCommand*> order;
    for (const MenuCommand& command : commands) {
        if (command.place.row < first_menu_command_row || command.place.row > last_menu_command_row)
            throw std::logic_error("menu entry outside the command rows");
        order.push_back(&command);
    }
    std::sort(order.begin(), order.end(), [](const MenuCommand* a, const MenuCommand* b) {
        return std::pair(a->place.row, a->place.column) < std::pair(b->place.row, b->place.column);
    });
    return order;
}

std::string entry_text(const MenuCommand& command, const WorkingState& state) {
    std::string text = std::string(1, command.key) + ". " + std::string(command.text);
    if (command.detail) text += " (" + std::string(command.detail(state)) + ")";
    return text;
}

}  // namespace

void DrawMainMenu(Session& session, std::span<const MenuCommand> commands) {
    Console& con = session.console;
    const WorkingState& st = session.state;

    std::array<std::string, blank_row + 1> rows;  // by screen row, from 1
    put(rows[1], 1, title);
    put(rows[1], author_column, author);
    rows[2] = st.firmware_names_an_adapter ? st.firmware_version : "Firmware v" + st.firmware_version;
    put(rows[3], type_column, "* Type: " + std::string(device_type_info(st.device_type).name));
    rows[4] = "Main menu";
    for (const MenuCommand* command : in_screen_order(commands))
        put(rows[static_cast<std::size_t>(command->place.row)], command->place.column, entry_text(*command, st));
    const std::array<std::string, box_height> box = box_rows();
    for (std::size_t i = 0; i < box.size(); ++i) put(rows[first_menu_command_row + i], menu_box_column, box[i]);

    for (std::size_t r = 1; r < rows.size(); ++r) con.print_line(rows[r]);
    if (st.port_state == PortState::closed) {
        con.set_colours(28);
        con.print("Warning: ");
        con.set_colours(7);
        con.print_line("Port not open (no cable connected) !");
    }
}

bool MainMenuPass(Session& session, std::span<const MenuCommand> commands) {
    Console& con = session.console;
    con.clear();
    DrawMainMenu(session, commands);
    con.place_cursor(22, 1);
    std::string choice = line_entry(con, session.speaker, "Select which number: ");
    if (choice.size() != 1) return true;
    choice = upper_case(choice);
    const auto it =
        std::find_if(commands.begin(), commands.end(), [&](const MenuCommand& c) { return c.key == choice[0]; });
    if (it == commands.end()) return true;
    it->run(session);
    return !it->ends_loop;
}

void RunMainLoop(Session& session, std::span<const MenuCommand> commands) {
    while (MainMenuPass(session, commands)) {
    }
}

void Quit(Session& session) {
    session.console.line_end();
    session.channels.close_all();
    session.console.refresh();
}

}  // namespace cobaltine
