#pragma once
// The main menu screen and the main loop that draws it, reads a choice and runs it. The menu
// is drawn from the command table alone: each entry carries its key, its text and its place
// on the screen, so a key is on the menu exactly when it has a command.
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace cobaltine {

struct Session;
struct WorkingState;

struct MenuPlace {
    int row;
    int column;  // of the key; the entry reads "K. Text"
};

// The routine of an entry. It has no default and takes no null, so no entry is without one.
class MenuAction {
public:
    template <typename Routine>
    constexpr MenuAction(Routine routine) : routine_(routine) {  // NOLINT(google-explicit-constructor)
        static_assert(!std::is_same_v<Routine, std::nullptr_t>, "a menu entry needs a routine");
    }
    void operator()(Session& session) const { routine_(session); }

private:
    void (*routine_)(Session&);
};

struct MenuCommand {
    char key;               // upper-case key as typed at the prompt
    std::string_view text;  // as on the menu, after "K. "
    MenuPlace place;
    MenuAction run;
    // Shown in parentheses after the text ("Select port (COM1)"); nullptr for none.
    std::string_view (*detail)(const WorkingState&) = nullptr;
    bool ends_loop = false;  // Q: the loop ends after it has run
};

// The rows that command entries may take: the box at the right of rows 5 to 10 starts at
// column 49, so entries there end before it.
inline constexpr int first_menu_command_row = 5;
inline constexpr int last_menu_command_row = 18;
inline constexpr int menu_box_column = 49;
inline constexpr int menu_box_last_row = 10;

void DrawMainMenu(Session& session, std::span<const MenuCommand> commands);
// One pass: clear, draw, read the choice, run it. False once a command that ends the loop ran.
bool MainMenuPass(Session& session, std::span<const MenuCommand> commands);
// Runs passes until Q.
void RunMainLoop(Session& session, std::span<const MenuCommand> commands);
// Q: prints an empty line and closes every channel with a disk flush.
void Quit(Session& session);

}  // namespace cobaltine
