// The real program with port options after a device path, as a board on a USB serial
// bridge is mapped: the options are taken and the box behind them is found and used.
#include <gtest/gtest.h>

#include <string>

#include "support/box_server.hpp"
#include "support/e2e_harness.hpp"
#include "support/program_under_test.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::e2e {
namespace {

TEST(PortOptionsEndToEnd, ABoxBehindADevicePathWithOptionsIsFound) {
    TempDir dir("cobaltine-e2e-port-options");
    testing::BoxServerProcess box("version=bridge 1,timing=fast");
    PtySession s(cobaltine_in(dir.str(), box.slave_path() + ",assume_lines,boot_wait=300"));
    ASSERT_TRUE(s.wait_until("the firmware text and the menu",
                             [](const PtySession& p) { return p.row_text(2) == "Firmware vbridge 1" && at_menu(p); }));
    quit_cleanly(s);
}

}  // namespace
}  // namespace cobaltine::e2e
