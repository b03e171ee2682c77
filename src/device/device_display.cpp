#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "buffer/hex_dump.hpp"
#include "device/device_commands.hpp"
#include "device/passes.hpp"
#include "link/protocol.hpp"

namespace cobaltine {

namespace {

// The hex dump layout, drawn while each answer is on its way; ESC ends the dump after the
// byte in hand.
class DumpOnScreen final : public DumpObserver {
public:
    explicit DumpOnScreen(Session& session) : layout_(session, session.state.end_address(), device_dump_pause_passes) {}
    void started() override { layout_.start(); }
    void sent(int address) override { layout_.before_cell(address); }
    void answer(int address, int value) override {
        layout_.cell(value);  // no_answer has a cell of its own
        layout_.after_cell(address);
    }
    bool stop_requested() override { return layout_.escape_pressed(); }

private:
    HexDumpLayout layout_;
};

}  // namespace

void DeviceDisplay(Session& session) {
    if (HardwareCheck(session) == Hardware::not_found) return;
    session.console.clear();
    session.console.print_line("Display");

    PassLink link = SessionPassLink(session);
    DumpOnScreen dump(session);
    DumpPass(link, dump);
    WaitForKey(session);
}

}  // namespace cobaltine
