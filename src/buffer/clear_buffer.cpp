#include "buffer/clear_buffer.hpp"

#include "app/session.hpp"
#include "buffer/buffer_file.hpp"

namespace cobaltine {

void ClearBuffer(Session& session) {
    BufferWriter buffer(session);
    for (int address = 0; address <= session.state.end_address(); ++address) buffer.write(0xFF);
    buffer.close();
    // No message and no wait for a key: the menu comes back while the tone sounds.
    session.speaker.short_tone();
}

}  // namespace cobaltine
