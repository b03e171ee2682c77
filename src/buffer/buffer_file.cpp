#include "buffer/buffer_file.hpp"

#include "app/session.hpp"
#include "services/text.hpp"

namespace cobaltine {

namespace {

Channels& opened_for_output(Session& session) {
    session.channels.open_output(buffer_channel, buffer_file_name);
    return session.channels;
}

Channels& opened_binary(Session& session) {
    session.channels.open_binary(buffer_channel, buffer_file_name);
    return session.channels;
}

}  // namespace

BufferWriter::BufferWriter(Session& session) : session_(session), guard_(opened_for_output(session), buffer_channel) {}

void BufferWriter::write(int byte) { session_.channels.write(buffer_channel, character_of(byte)); }

void BufferWriter::close() { guard_.close(); }

BufferReader::BufferReader(Session& session) : session_(session), guard_(opened_binary(session), buffer_channel) {}

int BufferReader::read() { return static_cast<unsigned char>(session_.channels.read_next_byte(buffer_channel)); }

void BufferReader::close() { guard_.close(); }

}  // namespace cobaltine
