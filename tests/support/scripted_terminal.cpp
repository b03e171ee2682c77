#include "support/scripted_terminal.hpp"

#include <stdexcept>

namespace cobaltine {

void ScriptedTerminal::push_keys(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\0' && i + 1 < keys.size()) {
            push_key(std::string(keys.substr(i++, 2)));
        } else {
            push_key(keys[i]);
        }
    }
}

void ScriptedTerminal::push_key(std::string key) { keys_.push_back(std::move(key)); }

void ScriptedTerminal::push_extended(int scan_code) { push_key(std::string{'\0', static_cast<char>(scan_code)}); }

void ScriptedTerminal::show(const Screen& /*screen*/, bool force) {
    ++refreshes_;
    if (force) ++forced_refreshes_;
}

std::string ScriptedTerminal::read_key() {
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

bool ScriptedTerminal::wait_for_key(Instant /*deadline*/) {
    if (keys_.empty() && !later_.empty()) {
        keys_.push_back(std::move(later_.front()));
        later_.pop_front();
    }
    if (keys_.empty()) throw std::runtime_error("test waited for a key that was never scripted");
    return true;
}

}  // namespace cobaltine
