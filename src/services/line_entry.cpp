#include "services/line_entry.hpp"

#include <algorithm>

#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/speaker.hpp"

namespace cobaltine {

std::optional<std::string> parse_item(std::string_view typed) {
    std::size_t at = typed.find_first_not_of(" \t");
    if (at == std::string_view::npos) return std::string();
    typed.remove_prefix(at);

    std::string item;
    std::string_view rest;
    if (typed.front() == '"') {
        typed.remove_prefix(1);
        const std::size_t close = typed.find('"');
        item = std::string(typed.substr(0, close));
        if (close != std::string_view::npos) rest = typed.substr(close + 1);
    } else {
        const std::size_t comma = typed.find(',');
        item = std::string(typed.substr(0, comma));
        item.erase(item.find_last_not_of(' ') + 1);
        if (comma != std::string_view::npos) rest = typed.substr(comma);
    }
    // Only spaces may follow the item; a comma or text after the closing quote is refused.
    if (rest.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
    return item;
}

namespace {

namespace scan {
constexpr char home = 71, left = 75, right = 77, end = 79, insert = 82, del = 83;
}

constexpr char enter = 13, backspace = 8, ctrl_c = 3;

bool printable(unsigned char code) { return code >= 32 && code != 127; }

}  // namespace

LineEditor::Outcome LineEditor::feed(std::string_view key) {
    if (key.size() == 2 && key[0] == '\0') {
        switch (key[1]) {
        case scan::left:
            if (cursor_ > 0) --cursor_;
            return Outcome::edited;
        case scan::right:
            if (cursor_ < text_.size()) ++cursor_;
            return Outcome::edited;
        case scan::home: cursor_ = 0; return Outcome::edited;
        case scan::end: cursor_ = text_.size(); return Outcome::edited;
        case scan::insert: insert_ = !insert_; return Outcome::edited;
        case scan::del:
            if (cursor_ < text_.size()) text_.erase(cursor_, 1);
            return Outcome::edited;
        default: return Outcome::refused;
        }
    }
    if (key.size() != 1) return Outcome::refused;
    const char c = key[0];
    if (c == enter) return Outcome::done;
    if (c == ctrl_c) return Outcome::interrupted;
    if (c == backspace) {
        if (cursor_ > 0) text_.erase(--cursor_, 1);
        return Outcome::edited;
    }
    if (!printable(static_cast<unsigned char>(c))) return Outcome::refused;
    if (!insert_ && cursor_ < text_.size()) {
        text_[cursor_++] = c;
        return Outcome::edited;
    }
    if (text_.size() >= max_length) return Outcome::refused;
    text_.insert(cursor_++, 1, c);
    return Outcome::edited;
}

namespace {

// The typed text on the screen. Cells are counted as one run from row 1, column 1, so that
// a text that wraps past column 80 is just a longer run; the run starts where the prompt
// left the cursor and is always drawn through the screen's own print rules.
class EntryView {
public:
    explicit EntryView(Console& console) : console_(console) {
        const Screen& screen = console.screen();
        prompt_row_ = screen.cursor_row();
        start_ = index(prompt_row_, screen.cursor_column()) + (screen.pending_wrap() ? 1 : 0);
        // A prompt on row 25 keeps its entry there: that row never scrolls.
        limit_ =
            prompt_row_ > Screen::print_rows ? Screen::rows * Screen::columns : Screen::print_rows * Screen::columns;
    }

    // Redraws the text from the prompt's end, blanks what an earlier, longer text left and
    // puts the cursor at the editing position.
    void draw(const std::string& text, std::size_t cursor) {
        const std::size_t reach = std::max(text.size(), drawn_);
        make_room(std::max(reach == 0 ? 0 : reach - 1, cursor));
        for (std::size_t i = 0; i < reach; ++i) {
            const int cell = start_ + static_cast<int>(i);
            if (cell >= limit_) break;
            if (i == 0 || cell % Screen::columns == 0) place(cell);
            console_.print(std::string_view(i < text.size() ? &text[i] : " ", 1));
        }
        drawn_ = text.size();
        place(std::min(start_ + static_cast<int>(cursor), limit_ - 1));
    }

    // Moves to the row where the text ends; the caller's line end then goes below it.
    void go_to_end(const std::string& text) {
        if (text.empty()) {
            console_.place_cursor(std::max(prompt_row_, 1), 1);
            return;
        }
        place(std::min(start_ + static_cast<int>(text.size()) - 1, limit_ - 1));
    }

private:
    static int index(int row, int column) { return (row - 1) * Screen::columns + (column - 1); }

    void place(int cell) { console_.place_cursor(cell / Screen::columns + 1, cell % Screen::columns + 1); }

    // Scrolls the print area until the cell at offset `last` from the start lies inside it.
    void make_room(std::size_t last) {
        if (limit_ > Screen::print_rows * Screen::columns) return;
        while (start_ + static_cast<int>(last) >= limit_) {
            console_.place_cursor(Screen::print_rows, 1);
            console_.line_end();
            start_ -= Screen::columns;
            --prompt_row_;
        }
    }

    Console& console_;
    int prompt_row_;
    int start_;
    int limit_;
    std::size_t drawn_ = 0;
};

}  // namespace

std::string line_entry(Console& console, Speaker& speaker, std::string_view prompt) {
    for (;;) {
        console.print(prompt);
        EntryView view(console);
        LineEditor editor;
        bool drawn = false;
        for (bool typing = true; typing;) {
            switch (editor.feed(console.wait_key())) {
            case LineEditor::Outcome::edited:
                view.draw(editor.text(), editor.cursor());
                drawn = true;
                break;
            case LineEditor::Outcome::refused: speaker.click(); break;
            case LineEditor::Outcome::done: typing = false; break;
            case LineEditor::Outcome::interrupted:
                // "*Break*" goes right after the typed text.
                view.draw(editor.text(), editor.text().size());
                throw BreakRequest();
            }
        }
        if (drawn) view.go_to_end(editor.text());
        console.line_end();
        if (auto item = parse_item(editor.text())) return *item;
        console.line_end();
        console.print("Redo from start", true);
    }
}

}  // namespace cobaltine
