#include "buffer/hex_dump.hpp"

#include "app/session.hpp"
#include "services/text.hpp"

namespace cobaltine {

namespace {

constexpr int cells_before_gap = 8;
constexpr char escape_key = '\x1b';

bool is_shown_as_itself(int byte) { return byte > 31 && byte < 127; }

}  // namespace

std::string dump_label(int address) { return hex4(address) + " - "; }

std::string dump_cell(int byte) {
    if (byte < 0) return "-- ";
    const std::string digits = hex_text(byte);
    return (byte < 16 ? "0" : "") + right_part(digits, 2) + " ";
}

char dump_text_char(int byte) { return is_shown_as_itself(byte) ? static_cast<char>(byte) : '.'; }

std::string dump_line(int address, const std::vector<int>& bytes) {
    std::string line = dump_label(address);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == cells_before_gap) line += ' ';
        line += dump_cell(bytes[i]);
        text += dump_text_char(bytes[i]);
    }
    return line + std::string(dump_text_gap) + text;
}

HexDumpLayout::HexDumpLayout(Session& session, int end_address, int pause_passes)
    : session_(session), end_address_(end_address), pause_passes_(pause_passes) {}

void HexDumpLayout::start() {
    cells_ = 0;
    text_.clear();
    session_.console.print(dump_label(0));
}

void HexDumpLayout::before_cell(int address) {
    Console& console = session_.console;
    if (cells_ == cells_before_gap) console.print(" ");
    if (cells_ >= dump_cells_per_line) {
        cells_ = 0;
        console.print(std::string(dump_text_gap));
        console.print_line(text_);
        text_.clear();
        pause();
        console.print(dump_label(address));
    }
}

void HexDumpLayout::cell(int byte) {
    text_ += dump_text_char(byte);
    session_.console.print(dump_cell(byte));  // -1: a byte that never came (the device dump only)
}

void HexDumpLayout::after_cell(int address) {
    ++cells_;
    if (address == end_address_) {
        session_.console.print(std::string(dump_text_gap));
        session_.console.print_line(text_);
    }
}

bool HexDumpLayout::escape_pressed() {
    const std::string key = session_.console.read_key();
    return key.size() == 1 && key[0] == escape_key;
}

void HexDumpLayout::pause() {
    // A wait on the clock, not a counting loop: the counts only fix the pauses' lengths.
    session_.clock.sleep_until(session_.clock.now() + pause_passes_ * pause_pass_time);
}

}  // namespace cobaltine
