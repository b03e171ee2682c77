#pragma once
// The write loop that Program and Erase share: every address from 0 up to EndAddress is
// written with "W" and confirmed by the byte that the box reads back. An address gets at
// most three attempts in a row; each mismatch (a wrong byte or no answer) is followed by a
// RetryPause, so the first repeat goes out at once and every later one waits for the
// pause before it.
#include <functional>
#include <optional>

namespace cobaltine {

struct Session;

// Where a checked run stopped: the address (still in the AddressCounter), the box's last
// answer there (-1 for none) and the byte that was expected.
struct CheckFailure {
    int address;
    int last_answer;
    int expected;
};

// nullopt when every address was confirmed.
using CheckResult = std::optional<CheckFailure>;

// Gives the data byte for an address; asked again for the same address on every attempt.
using DataSource = std::function<int(int address)>;

inline constexpr int attempts_per_address = 3;

CheckResult WriteAndCheck(Session& session, const DataSource& data);

}  // namespace cobaltine
