#pragma once
// The hex dump view's layout, in the step groups that the buffer dump and the device dump
// share: 16 cells a line with a gap after the eighth, a label per line, the text column,
// a pause before each new line, and ESC to stop early.
#include <string>
#include <string_view>
#include <vector>

#include "services/clock.hpp"

namespace cobaltine {

// The pieces of a dump line, which the command line's dump writes as the menu draws them.
inline constexpr int dump_cells_per_line = 16;
inline constexpr std::string_view dump_text_gap = "  ";  // between the last cell and the text
std::string dump_label(int address);                     // "0010 - "
std::string dump_cell(int byte);                         // "4A ", and "-- " for -1: a byte that never came
char dump_text_char(int byte);                           // the byte in the text column
// A whole line: up to 16 bytes from address, the gap after the eighth, then the text.
std::string dump_line(int address, const std::vector<int>& bytes);

struct Session;

// Pause lengths keep the two counts' ratio (20001 passes to 501); one pass lasts this long.
inline constexpr int buffer_dump_pause_passes = 20001;
inline constexpr int device_dump_pause_passes = 501;
// A 24C256 buffer dump (2047 pauses) then takes about 20 s.
inline constexpr Duration pause_pass_time = std::chrono::nanoseconds(500);

class HexDumpLayout {
public:
    HexDumpLayout(Session& session, int end_address, int pause_passes);

    void start();                   // the dump start: no cells, empty text, label "0000 - "
    void before_cell(int address);  // the layout steps before a cell
    void cell(int byte);            // the cell: 0..255, or -1 for a byte that never came
    void after_cell(int address);   // the steps after a cell
    bool escape_pressed();          // the key check: true for ESC (any other key is dropped)

private:
    void pause();  // before the label of every line after the first

    Session& session_;
    int end_address_;
    int pause_passes_;
    int cells_ = 0;
    std::string text_;
};

}  // namespace cobaltine
