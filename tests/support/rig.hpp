#pragma once
// The rig: a whole program session on the screen model with scripted keys, a virtual clock,
// a tone recorder and the in-process box on COM1 and COM2, in a temporary working folder.
// Time moves only when the program waits, so 0.3 s answer waits cost nothing and are exact.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session_services.hpp"
#include "services/channels.hpp"
#include "services/clock.hpp"
#include "services/console.hpp"
#include "services/port_registers.hpp"
#include "services/speaker.hpp"
#include "sim/sim_box.hpp"
#include "support/patterns.hpp"
#include "support/scripted_terminal.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {

// COM1/COM2: box options for the built-in box, or nullopt for nothing at all on that port.
struct RigPorts {
    std::optional<std::string> com1 = "";
    std::optional<std::string> com2 = std::nullopt;
};

// What start-up sends to a box that shows itself: "F", then "T" with the mode of the type
// on screen.
inline constexpr std::size_t start_up_log_lines = 2;

class Rig {
public:
    explicit Rig(RigPorts ports = {});
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Keys typed ahead; each is taken when the program reads a key.
    void type(std::string_view keys);
    void type_line(std::string_view line) { type(std::string(line) + "\r"); }

    void start_up();  // StartUp, as the program runs it
    // One pass of the main loop with the full dispatch table; false after Q.
    bool menu_pass();
    // Types the choice (and Enter) and runs one pass.
    bool choose(std::string_view choice);

    std::string row(int r) const;     // trimmed, raw CP437 codes
    std::string screen_text() const;  // all 25 rows, one per line
    // Rows first to last, columns left to right, as UTF-8 text (code page 437 glyphs), each
    // row trimmed at the right and ended by "\n": a dialog compared as the picture it shows.
    std::string picture(int first, int last, int left = 1, int right = Screen::columns) const;
    double seconds() const;  // virtual time since the rig was built

    sim::SimBox& box(int com);
    std::vector<std::string> log_lines(int com = 1) const;  // without the time stamps
    // The log after the start_up_log_lines of start-up.
    std::vector<std::string> log_after_start_up(int com = 1) const;
    std::vector<std::string> timed_log_lines(int com = 1) const;

    std::filesystem::path dir() const { return dir_.path(); }
    std::string read_file(const std::string& name) const;
    void write_file(const std::string& name, std::string_view bytes) const;
    bool file_exists(const std::string& name) const;
    std::string buffer() const { return read_file("_BUFFER.$$$"); }
    void set_buffer(std::string_view bytes) const { write_file("_BUFFER.$$$", bytes); }

    VirtualClock clock;
    ScriptedTerminal terminal;
    ToneRecorder tones;

private:
    class Ports;
    std::filesystem::path previous_dir_;
    TempDir dir_{"cobaltine-rig"};
    std::unique_ptr<Ports> ports_;
    std::unique_ptr<SessionServices> services_;

public:
    Console& console;
    Speaker& speaker;
    Channels* channels;
    EmulatedIoPorts* io_ports;
    Session& session;
};

// The key that selects the type in the type dialog.
std::string type_key(DeviceType type);
// Sets the working state's type as the type dialog does, without the dialog and the box.
inline void select_type(Rig& rig, DeviceType type) { rig.session.state.device_type = type; }

}  // namespace cobaltine::testing
