#pragma once
// The link operations that start-up needs first: the probe of a port's controller, the
// opening of the programmer link, and the one way a byte is taken from the box.
#include <chrono>
#include <functional>
#include <string_view>

#include "wire/box_commands.hpp"

namespace cobaltine {

struct Session;
class SerialPort;
class Clock;
class Channels;
class IoPorts;

// Every answer of the box is waited for at most this long, measured on the monotonic clock.
inline constexpr std::chrono::milliseconds answer_limit{wire::answer_limit_ms};
// What ReceiveByte gives when no byte came within the answer limit.
inline constexpr int no_answer = -1;

inline constexpr const char* link_settings_text = ":9600,N,8,1,DS100";

// What the probe finds behind a port name: by its last character, COM1 to COM4 or none.
enum class PortProbe {
    not_a_port,     // the name ends in no digit 1 to 4
    no_controller,  // the scratch register does not keep what is written to it
    no_box,         // a controller, but the box's modem lines are not as it sets them
    box_found,
};

// The menu's routines on the session, and the same on the parts they need (the command line
// has no screen): the controller registers, the channels, a port and a clock.
PortProbe ProbePort(Session& session, std::string_view port_name);
PortProbe ProbePort(IoPorts& io, std::string_view port_name);
void OpenProgrammerLink(Session& session, std::string_view port_name);
void OpenProgrammerLink(Channels& channels, std::string_view port_name);
int ReceiveByte(Session& session);  // 0..255, or no_answer after 0.3 s
// The same wait on any port: catch_up (may be empty) runs where the session refreshes its screen.
int ReceiveByte(SerialPort& port, Clock& clock, const std::function<void()>& catch_up);
// The same wait, and whether more bytes came in the read that brought the answer: a byte
// that nothing asked for came with it, so the answer may be another command's.
struct Answer {
    int value;
    bool more;
};
Answer ReceiveAnswer(SerialPort& port, Clock& clock, const std::function<void()>& catch_up);

}  // namespace cobaltine
