#include "services/marked_reception.hpp"

namespace cobaltine {

MarkedReception::Taken MarkedReception::take(std::uint8_t byte) {
    Taken taken;
    switch (mark_) {
    case Mark::none:
        if (byte == 0xFF) {
            mark_ = Mark::escape;
        } else {
            taken.data[taken.count++] = byte;
        }
        break;
    case Mark::escape:
        if (byte == 0x00) {
            mark_ = Mark::marked;
            break;
        }
        taken.data[taken.count++] = 0xFF;  // FF FF is a data byte FFh
        if (byte != 0xFF) taken.data[taken.count++] = byte;
        mark_ = Mark::none;
        break;
    case Mark::marked:
        taken.line_error = true;  // the byte in error (or 00 of a break) is dropped
        mark_ = Mark::none;
        break;
    }
    return taken;
}

}  // namespace cobaltine
