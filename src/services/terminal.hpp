#pragma once
// Where the screen is shown and keys come from: the ncurses terminal at run time, a
// scripted stand-in in the rig.
#include <string>

#include "services/clock.hpp"

namespace cobaltine {

class Screen;

class Terminal {
public:
    virtual ~Terminal() = default;
    // Copy the screen out. Unforced calls are coalesced (at most one refresh every few ms);
    // a forced call refreshes now when anything changed.
    virtual void show(const Screen& screen, bool force) = 0;
    // "" when no key is waiting, one character, or "\0" + scan code for an extended key.
    virtual std::string read_key() = 0;
    // Blocks until a key is waiting (or the deadline passes); true when one is.
    virtual bool wait_for_key(Instant deadline) = 0;
    // The audible part of a tone (the terminal bell).
    virtual void bell() = 0;
    // Hands the terminal to a child program and takes it back: suspend() gives the terminal
    // the modes a child expects (cooked input, echo, a visible cursor) on the screen as it is;
    // resume() brings the program's modes back and repaints from the model only at the next
    // change, so what the child wrote stays visible until then (the listing before its key).
    virtual void suspend() {}
    virtual void resume() {}
};

inline constexpr Instant forever{Instant::max()};

}  // namespace cobaltine
