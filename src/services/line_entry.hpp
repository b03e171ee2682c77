#pragma once
// Line entry: the prompt, the editing keys, and the item rules applied to the typed line.
#include <optional>
#include <string>
#include <string_view>

namespace cobaltine {

class Console;
class Speaker;

// The item rules: leading blanks and tabs skipped, a double-quoted item, trailing spaces,
// the comma. nullopt means "Redo from start".
std::optional<std::string> parse_item(std::string_view typed);

// The editor, fed one key at a time (pure: no screen, no terminal).
class LineEditor {
public:
    static constexpr std::size_t max_length = 255;
    enum class Outcome { edited, refused, done, interrupted };
    Outcome feed(std::string_view key);  // a key as read_key returns it
    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }

private:
    std::string text_;
    std::size_t cursor_ = 0;
    bool insert_ = true;
};

// Prints the prompt, edits on the screen, applies the item rules (asking again after
// "Redo from start"). Ctrl+C throws BreakRequest.
std::string line_entry(Console& console, Speaker& speaker, std::string_view prompt);

}  // namespace cobaltine
