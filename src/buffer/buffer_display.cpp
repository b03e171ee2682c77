#include "buffer/buffer_display.hpp"

#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "buffer/buffer_file.hpp"
#include "buffer/hex_dump.hpp"

namespace cobaltine {

void DisplayMemoryBuffer(Session& session) {
    session.console.clear();
    session.console.print_line("Display memory buffer");

    const int end_address = session.state.end_address();
    HexDumpLayout dump(session, end_address, buffer_dump_pause_passes);
    dump.start();
    BufferReader buffer(session);
    for (int address = 0; address <= end_address; ++address) {
        dump.before_cell(address);
        dump.cell(buffer.read());
        dump.after_cell(address);
        if (dump.escape_pressed()) address = end_address;  // ends after the byte in hand
    }
    buffer.close();
    WaitForKey(session);
}

}  // namespace cobaltine
