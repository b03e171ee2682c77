#include "services/failure_report.hpp"

#include <gtest/gtest.h>

#include "support/scripted_terminal.hpp"

namespace cobaltine {
namespace {

struct FailureReportTest : ::testing::Test {
    ScriptedTerminal terminal;
    Console console{terminal};
    const Screen& screen() const { return console.screen(); }
};

TEST_F(FailureReportTest, FailureReportDiscardsTypedAheadKeysAndWaitsForOne) {
    console.print("Writing...");
    terminal.push_keys("xyz");
    terminal.push_key_on_wait("k");
    show_failure_report(console, Failure(FailureKind::file, "Disk full", "close on channel 3"));
    EXPECT_EQ(screen().row_text(1), "Writing...");
    EXPECT_EQ(screen().row_text(2), "Disk full in module COBALTIN at close on channel 3");
    EXPECT_EQ(screen().row_text(3), "");
    EXPECT_EQ(screen().row_text(4), "Hit any key to return to system");
    EXPECT_EQ(screen().cursor_row(), 5);
    EXPECT_EQ(terminal.keys_left(), 0u);
}

TEST_F(FailureReportTest, BreakReportFollowsTheTypedText) {
    console.print("? ab");
    terminal.push_key("k");
    show_break_report(console);
    EXPECT_EQ(screen().row_text(1), "? ab*Break*");
    EXPECT_EQ(screen().row_text(2), "Hit any key to return to system");
    EXPECT_EQ(screen().cursor_row(), 3);
}

}  // namespace
}  // namespace cobaltine
