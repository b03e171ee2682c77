#include "buffer/hex_dump.hpp"

#include "app/session.hpp"
#include "services/text.hpp"

namespace cobaltine {

namespace {

constexpr int cells_per_line = 16;
constexpr int cells_before_gap = 8;
constexpr char escape_key = '\x1b';

bool is_shown_as_itself(int byte) { return byte > 31 && byte < 127; }

}  // namespace

HexDumpLayout::HexDumpLayout(Session& session, int end_address, int pause_passes)
    : session_(session), end_address_(end_address), pause_passes_(pause_passes) {}

void HexDumpLayout::start() {
    cells_ = 0;
    text_.clear();
    session_.console.print("0000 - ");
}

void HexDumpLayout::before_cell(int address) {
    Console& console = session_.console;
    if (cells_ == cells_before_gap) console.print(" ");
    if (cells_ >= cells_per_line) {
        cells_ = 0;
        console.print("  ");
        console.print_line(text_);
        text_.clear();
        pause();
        console.print(hex4(address) + " - ");
    }
}

void HexDumpLayout::cell(int byte) {
    if (byte < 0) {
        // A byte that never came (the device dump only).
        text_ += '.';
        session_.console.print("-- ");
        return;
    }
    text_ += is_shown_as_itself(byte) ? static_cast<char>(byte) : '.';
    const std::string digits = hex_text(byte);
    session_.console.print((byte < 16 ? "0" : "") + right_part(digits, 2) + " ");
}

void HexDumpLayout::after_cell(int address) {
    ++cells_;
    if (address == end_address_) {
        session_.console.print("  ");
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
