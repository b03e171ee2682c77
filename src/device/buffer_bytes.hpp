#pragma once
// The buffer's byte for each address as Program and Verify ask for it: in address order,
// the same address again on every repeat. The file is read one byte per address, never
// further than the address asked for, and 00h at or beyond its end.
#include "buffer/buffer_file.hpp"

namespace cobaltine {

class BufferBytes {
public:
    explicit BufferBytes(Session& session) : reader_(session) {}

    // address: the one asked for last, or a later one.
    int at(int address) {
        while (read_up_to_ < address) {
            byte_ = reader_.read();
            ++read_up_to_;
        }
        return byte_;
    }
    void close() { reader_.close(); }

private:
    BufferReader reader_;
    int read_up_to_ = -1;
    int byte_ = 0;
};

}  // namespace cobaltine
