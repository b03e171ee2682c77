// Line entry fed the input: as a typed line through the item rules, and as a key stream
// ("\0" and the byte after it are one extended key) through the editor and the whole entry
// on the screen. The line never outgrows 255 characters, the cursor stays on it and on the
// screen, and an entry that does not start on row 25 never touches that row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/line_entry.hpp"
#include "services/speaker.hpp"

namespace {

using namespace cobaltine;

std::vector<std::string> keys_of(std::string_view input) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < input.size(); ++i)
        keys.push_back(input[i] == '\0' && i + 1 < input.size() ? std::string(input.substr(i++, 2))
                                                                : std::string(1, input[i]));
    return keys;
}

// The keys, then Enter for ever (so that a refused line ends in an empty one).
class KeyStream final : public Terminal {
public:
    explicit KeyStream(std::vector<std::string> keys) : keys_(std::move(keys)) {}
    void show(const Screen&, bool) override {}
    std::string read_key() override { return next_ < keys_.size() ? keys_[next_++] : "\r"; }
    bool wait_for_key(Instant) override { return true; }
    void bell() override {}

private:
    std::vector<std::string> keys_;
    std::size_t next_ = 0;
};

void check_item_rules(std::string_view typed) {
    const auto item = parse_item(typed);
    FUZZ_CHECK(parse_item(" \t" + std::string(typed)) == item);  // leading blanks are skipped
    if (!item) return;
    FUZZ_CHECK(item->size() <= typed.size());
    const std::size_t first = typed.find_first_not_of(" \t");
    if (first == std::string_view::npos || typed[first] != '"') FUZZ_CHECK(item->find(',') == std::string::npos);
}

void check_editor(const std::vector<std::string>& keys) {
    LineEditor editor;
    for (const std::string& key : keys) {
        const LineEditor::Outcome outcome = editor.feed(key);
        FUZZ_CHECK((outcome == LineEditor::Outcome::done) == (key == "\r"));
        FUZZ_CHECK((outcome == LineEditor::Outcome::interrupted) == (key == "\x03"));
        FUZZ_CHECK(editor.text().size() <= LineEditor::max_length && editor.cursor() <= editor.text().size());
    }
}

// What the first line typed gives by the editor and the item rules (nullopt: refused or broken).
std::optional<std::string> first_line(const std::vector<std::string>& keys) {
    LineEditor editor;
    for (const std::string& key : keys) {
        const LineEditor::Outcome outcome = editor.feed(key);
        if (outcome == LineEditor::Outcome::interrupted) return std::nullopt;
        if (outcome == LineEditor::Outcome::done) return parse_item(editor.text());
    }
    return parse_item(editor.text());  // the stream's own Enter ends it
}

void check_entry(std::string_view input, std::vector<std::string> keys) {
    const std::optional<std::string> expected = first_line(keys);
    KeyStream terminal(std::move(keys));
    Console console(terminal);
    VirtualClock clock;
    ToneRecorder tones;
    Speaker speaker(clock, tones);
    console.place_cursor(25, 1);
    console.print("status row");
    const int row = input.empty() ? 1 : 1 + static_cast<unsigned char>(input[0]) % Screen::rows;
    const int column = input.size() < 2 ? 1 : 1 + static_cast<unsigned char>(input[1]) % Screen::columns;
    console.place_cursor(row, column);
    try {
        const std::string line = line_entry(console, speaker, "? ");
        FUZZ_CHECK(line.size() <= LineEditor::max_length && console.screen().cursor_column() == 1);
        if (expected) FUZZ_CHECK(line == *expected);
    } catch (const BreakRequest&) {
    }
    const Screen& screen = console.screen();
    FUZZ_CHECK(screen.cursor_row() >= 1 && screen.cursor_row() <= Screen::rows);
    FUZZ_CHECK(screen.cursor_column() >= 1 && screen.cursor_column() <= Screen::columns);
    if (row != Screen::rows) FUZZ_CHECK(screen.row_text(Screen::rows) == "status row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_item_rules(input);
    const std::vector<std::string> keys = keys_of(input);
    check_editor(keys);
    check_entry(input, keys);
    return 0;
}
