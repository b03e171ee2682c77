#pragma once
// The memory buffer lives only in the buffer file "_BUFFER.$$$" in the current folder, one
// byte per device address, no header: the byte of address a is at offset a. It is always
// reached on channel 3, strictly in address order from address 0, opened and closed within
// one command.
//
// A writer starts from an empty file; its bytes replace the whole buffer only when it is
// closed. A writer left without close() (a failure on the way) is abandoned and the old
// buffer stays whole. A reader yields 00h at and beyond the end of the file; a missing file
// reads as all 00h and is created empty.
#include <string_view>

#include "services/channel_guard.hpp"

namespace cobaltine {

struct Session;

inline constexpr std::string_view buffer_file_name = "_BUFFER.$$$";

class BufferWriter {
public:
    explicit BufferWriter(Session& session);  // open for writing from empty
    void write(int byte);                     // 0..255, else "Illegal function call"
    void close();                             // the written bytes become the buffer

private:
    Session& session_;
    ChannelGuard guard_;
};

class BufferReader {
public:
    explicit BufferReader(Session& session);  // open read-only, at offset 0; no further than the device's end
    int read();                               // the next byte; 00h at or beyond the end
    void close();

private:
    Session& session_;
    ChannelGuard guard_;
};

}  // namespace cobaltine
