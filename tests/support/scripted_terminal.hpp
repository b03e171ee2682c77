#pragma once
// A Terminal for tests: keys come from a script, refreshes and bells are counted. Waiting
// for a key that was never scripted throws, so a test that expects too few keys fails
// instead of hanging.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "services/terminal.hpp"

namespace cobaltine {

class ScriptedTerminal final : public Terminal {
public:
    // Each character is one key ("\r" is Enter), except that "\0" and the character after
    // it are one extended key.
    void push_keys(std::string_view keys);
    void push_text(std::string_view text) { push_keys(text); }
    void push_key(std::string key);  // one key exactly as read_key returns it
    void push_key(char code) { push_key(std::string(1, code)); }
    void push_extended(int scan_code);  // "\0" + scan code
    void push_enter() { push_key('\r'); }
    // A key that is typed only once the program waits for keys: typed-ahead keys come first.
    void push_key_on_wait(std::string key) { later_.push_back(std::move(key)); }

    void show(const Screen& screen, bool force) override;
    std::string read_key() override;
    bool wait_for_key(Instant deadline) override;
    void bell() override { ++bells_; }

    std::size_t keys_left() const { return keys_.size() + later_.size(); }
    std::size_t refreshes() const { return refreshes_; }
    std::size_t forced_refreshes() const { return forced_refreshes_; }
    std::size_t bells() const { return bells_; }

private:
    std::deque<std::string> keys_;
    std::deque<std::string> later_;
    std::size_t refreshes_ = 0;
    std::size_t forced_refreshes_ = 0;
    std::size_t bells_ = 0;
};

}  // namespace cobaltine
