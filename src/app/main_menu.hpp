#pragma once
// The main menu screen and the main loop that draws it, reads a choice and runs it.
#include <functional>
#include <string_view>
#include <vector>

namespace cobaltine {

struct Session;

struct MenuCommand {
    char key;                              // upper-case key as typed at the prompt
    std::function<void(Session&)> run;
};

// Keys in the order in which the choice is compared with them.
inline constexpr std::string_view menu_key_order = "12345CTBEPRDVQ";

void DrawMainMenu(Session& session);
// One pass: clear, draw, read the choice, run it. False once the choice was Q.
bool MainMenuPass(Session& session, const std::vector<MenuCommand>& commands);
// Runs passes until Q; Q prints an empty line and closes every channel with a disk flush.
void RunMainLoop(Session& session, const std::vector<MenuCommand>& commands);
void Quit(Session& session);

}  // namespace cobaltine
