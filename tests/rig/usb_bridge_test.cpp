// A board on a USB serial bridge (an Arduino Uno or Nano) on COM1: no DSR, and a reset on
// each rise of DTR with a second until its firmware answers. The port options make the
// program find and use it, and the probe keeps DTR steady, so start-up resets it once (at
// the first open) and nothing after start-up resets it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/serial_line/serial_line_adapter.hpp"
#include "app/main_menu.hpp"
#include "app/port_map.hpp"
#include "app/session.hpp"
#include "app/startup.hpp"
#include "main/commands.hpp"
#include "services/failure.hpp"
#include "support/mapped_session.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"
#include "support/usb_bridge_board.hpp"

namespace cobaltine::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* board_path = "/dev/cobaltine-test-uno";  // never opened: the fake stands in

// A session wired as main() wires it, with the board behind COM1's path.
struct BridgeSession {
    explicit BridgeSession(const std::string& port_options, const std::string& com2 = "none")
        : previous_dir(std::filesystem::current_path()),
          image(write_image(dir.path() / "chip.bin")),
          board("timing=wire,version=Uno 1.0,image=" + image.string(), clock),
          ports(environment_of({{"COBALTINE_COM1", board_path + port_options}, {"COBALTINE_COM2", com2}}), clock,
                [this](const std::string& path, Clock&) {
                    EXPECT_EQ(path, board_path);
                    return board.opener();
                }) {
        std::filesystem::current_path(dir.path());
    }
    ~BridgeSession() {
        channels.close_all();
        std::error_code ec;
        std::filesystem::current_path(previous_dir, ec);
    }
    static std::filesystem::path write_image(const std::filesystem::path& path) {
        std::ofstream(path, std::ios::binary) << byte_pattern(256, 7, 3);
        return path;
    }
    // The keys, and a space once the command waits for one at its end.
    bool menu_pass(std::string_view keys, std::string on_wait = {}) {
        terminal.push_keys(keys);
        if (!on_wait.empty()) terminal.push_key_on_wait(std::move(on_wait));
        return MainMenuPass(session, menu_commands());
    }
    std::string buffer() const {
        std::ifstream in(dir.path() / "_BUFFER.$$$", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path previous_dir;
    TempDir dir{"cobaltine-bridge"};
    std::filesystem::path image;
    VirtualClock clock;
    UsbBridgeBoard board;
    ScriptedTerminal terminal;
    ToneRecorder tones;
    PortMap ports;
    SessionServices services{ports, clock, terminal, tones};
    Console& console = services.console;
    Speaker& speaker = services.speaker;
    Channels& channels = services.channels;
    EmulatedIoPorts& io = services.io_ports;
    Session& session = services.session;
};

TEST(UsbBridge, StartUpFindsTheBoardWithThePortOptions) {
    struct Case {
        const char* options;
        const char* port_name;
        const char* firmware;
    };
    const Case cases[] = {
        {"", "select one", ""},  // no DSR: a controller without a box
        {",boot_wait=1500", "select one", ""},
        {",assume_lines", "COM1", ""},  // found, but F goes to the bootloader
        {",assume_lines,boot_wait=1500", "COM1", "Uno 1.0"},
        {",boot_wait=1100,assume_lines", "COM1", "Uno 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        BridgeSession s(c.options);
        StartUp(s.session);
        EXPECT_EQ(s.session.state.port_name, c.port_name);
        EXPECT_EQ(s.session.state.firmware_version, c.firmware);
        // One rise of DTR, at the first open, and no fall: the board reset once.
        ASSERT_EQ(s.board.dtr_edges().size(), 1u);
        EXPECT_TRUE(s.board.dtr_edges()[0].rise);
        EXPECT_EQ(s.board.dtr_edges()[0].at, Instant{});
    }
}

TEST(UsbBridge, NothingAfterStartUpResetsTheBoard) {
    BridgeSession s(",assume_lines,boot_wait=1500");
    StartUp(s.session);
    ASSERT_EQ(s.session.state.firmware_version, "Uno 1.0");
    s.menu_pass("R\r", " ");  // Read: the hardware check and 256 reads
    EXPECT_EQ(s.buffer(), byte_pattern(256, 7, 3));
    s.menu_pass("C\r\x1B");  // the port dialog probes both ports and is left with ESC
    s.menu_pass("R\r", " ");
    EXPECT_EQ(s.buffer(), byte_pattern(256, 7, 3));
    EXPECT_EQ(s.board.resets(), 1);
    EXPECT_EQ(s.board.dtr_edges().size(), 1u);
    EXPECT_EQ(s.board.open_descriptors(), 1);  // the link's own: the probe's one has gone
}

TEST(UsbBridge, ChoosingThePortAgainWaitsForTheBoardItResets) {
    BridgeSession s(",assume_lines,boot_wait=1500");
    StartUp(s.session);
    s.menu_pass("C\r1");  // closing the link drops DTR, opening it raises DTR again
    EXPECT_EQ(s.board.resets(), 2);
    s.menu_pass("R\r", " ");
    EXPECT_EQ(s.buffer(), byte_pattern(256, 7, 3));
}

TEST(UsbBridge, AProbedPortIsLetGoOnceTheLinkOpensOnAnother) {
    BridgeSession s("", "sim:timing=fast");  // COM1 shows no box without assume_lines
    StartUp(s.session);
    EXPECT_EQ(s.session.state.port_name, "COM2");
    EXPECT_EQ(s.board.open_descriptors(), 0);
    EXPECT_FALSE(s.board.dtr());  // the last close hung COM1 up
}

TEST(UsbBridge, PortOptionsAreCheckedAtStart) {
    VirtualClock clock;
    for (const char* bad : {",boot_wait", ",boot_wait=10001", ",boot_wait=x", ",assume_lines=1", ",speed=9600"}) {
        try {
            const auto environment =
                environment_of({{"COBALTINE_COM1", std::string(board_path) + bad}, {"COBALTINE_COM2", "none"}});
            PortMap ports(environment, clock, [](const std::string&, Clock&) { return std::unique_ptr<TtyOpener>(); });
            ADD_FAILURE() << bad << " was taken";
        } catch (const Failure& e) {
            EXPECT_EQ(e.kind(), FailureKind::usage);
            EXPECT_NE(std::string(e.what()).find("COBALTINE_COM1="), std::string::npos) << e.what();
        }
    }
    const PortOptions options = parse_port_options("assume_lines,,boot_wait=0x10");
    EXPECT_TRUE(options.assume_lines);
    EXPECT_EQ(options.boot_wait, 16ms);
}

}  // namespace
}  // namespace cobaltine::testing
