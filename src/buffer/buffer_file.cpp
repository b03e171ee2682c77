#include "buffer/buffer_file.hpp"

#include "app/session.hpp"
#include "services/text.hpp"

namespace cobaltine {

namespace {

Channels& opened_for_output(Session& session) {
    session.channels.open_output(buffer_channel, buffer_file_name);
    return session.channels;
}

// Read-only: the readers only read, so a read-only buffer file serves them. No reader goes
// beyond the device's last address.
Channels& opened_for_reading(Session& session) {
    const auto device_size = static_cast<std::size_t>(session.state.end_address()) + 1;
    session.channels.open_binary_read_only(buffer_channel, buffer_file_name, device_size);
    return session.channels;
}

}  // namespace

BufferWriter::BufferWriter(Session& session) : session_(session), guard_(opened_for_output(session), buffer_channel) {}

void BufferWriter::write(int byte) { session_.channels.write(buffer_channel, character_of(byte)); }

void BufferWriter::close() { guard_.close(); }

BufferReader::BufferReader(Session& session) : session_(session), guard_(opened_for_reading(session), buffer_channel) {}

int BufferReader::read() { return static_cast<unsigned char>(session_.channels.read_next_byte(buffer_channel)); }

void BufferReader::close() { guard_.close(); }

}  // namespace cobaltine
