// The real program on a production bench: a gang of three boxes given serial numbers 1000,
// 1001 and 1002 with a line each in the log, the program killed (SIGKILL) at random points of
// such runs without a number ever reaching two chips, and a socket that programs each chip a
// script puts in until Ctrl+C.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/exit_status.hpp"
#include "support/box_server.hpp"
#include "support/command_process.hpp"
#include "support/e2e_harness.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

const std::vector<std::pair<std::string, std::string>> no_ports{{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}};
constexpr std::size_t chip_size = 2048;
constexpr std::size_t serial_at = 0x10;

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t a = 0; a < size; ++a) bytes[a] = static_cast<char>((a * 29 + 7) & 0xFF);
    return bytes;
}

// Three boxes with blank 24C16s, each chip in a file of its own.
struct Boards {
    Boards(const TempDir& dir, const std::string& tag) : dir_(dir) {
        for (int i = 0; i < 3; ++i) {
            const std::string name = tag + "-chip" + std::to_string(i) + ".bin";
            dir.write(name, std::string(chip_size, '\xFF'));
            chips.push_back(name);
            boxes.push_back(std::make_unique<BoxServerProcess>("fast,chip=24c16,timing=wire,image=" + dir.file(name)));
        }
    }
    std::vector<std::string> arguments(const std::vector<std::string>& head) const {
        std::vector<std::string> all = head;
        for (const auto& box : boxes) {
            all.push_back("-p");
            all.push_back(box->slave_path());
        }
        return all;
    }
    // The chip's number once its page is written: nullopt while the cells are still FFh.
    std::optional<std::uint32_t> number(std::size_t i) const {
        const std::string bytes = dir_.read(chips[i]).substr(serial_at, 4);
        if (bytes == std::string(4, '\xFF')) return std::nullopt;
        std::uint32_t value = 0;
        for (int b = 3; b >= 0; --b)
            value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(b)]);
        return value;
    }

    const TempDir& dir_;
    std::vector<std::string> chips;
    std::vector<std::unique_ptr<BoxServerProcess>> boxes;
};

std::vector<nlohmann::json> whole_lines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object()) lines.push_back(std::move(record));
    }
    return lines;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(ProductionE2e, AGangOfThreeGetsThreeNumbersAndThreeLines) {
    const TempDir dir("cobaltine-production-e2e");
    dir.write("image.bin", pattern(chip_size));
    const Boards boards(dir, "gang");
    const CommandOutcome run =
        run_command(e2e::bin_path("cobaltine"),
                    boards.arguments({"program", dir.file("image.bin"), "-t", "24c16", "-q", "--serial",
                                      "0x10:4:1000:1:le", "--log", dir.file("run.jsonl")}),
                    no_ports);
    ASSERT_EQ(run.status, exit_done) << run.err;
    std::set<std::uint32_t> on_chips;
    for (std::size_t i = 0; i < 3; ++i) on_chips.insert(boards.number(i).value_or(0));
    EXPECT_EQ(on_chips, (std::set<std::uint32_t>{1000, 1001, 1002}));
    const std::vector<nlohmann::json> lines = whole_lines(dir.read("run.jsonl"));
    ASSERT_EQ(lines.size(), 3U);
    std::map<std::string, std::uint32_t> by_port;
    for (const nlohmann::json& line : lines) {
        EXPECT_EQ(line["outcome"], "passed");
        by_port[line["port"]] = line["serial"];
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(by_port[boards.boxes[i]->slave_path()], boards.number(i));
    EXPECT_EQ(dir.read("run.jsonl.serial"), "1003\n");
}

// Each run is killed after a random time within a whole run's length (before the boxes
// answer, between a number taken and its page written, mid-write, after the log): every
// number found on a chip or in the log was taken once, and the state file, whole each time,
// is past all of them.
TEST(ProductionE2e, KilledAtRandomPointsNoNumberReachesTwoChips) {
    const TempDir dir("cobaltine-production-kill");
    dir.write("image.bin", pattern(chip_size));
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Every other run dies within its first 60 ms, where the numbers are taken and their page written.
    std::uniform_int_distribution<int> early_ms(0, 60);
    std::uniform_int_distribution<int> any_ms(0, 1000);
    std::multiset<std::uint32_t> given;  // on the chips
    std::set<std::uint32_t> logged;
    constexpr int runs = 10;
    for (int run = 0; run < runs; ++run) {
        const Boards boards(dir, "run" + std::to_string(run));
        CommandProcess program(e2e::bin_path("cobaltine"),
                               boards.arguments({"program", dir.file("image.bin"), "-t", "24c16", "-q", "--serial",
                                                 "0x10:4:1000:1:le", "--log", dir.file("run.jsonl")}),
                               no_ports);
        // The kill's moment: no condition, only the time.
        program.wait_until([](const std::string&, const std::string&) { return false; },
                           std::chrono::milliseconds(run % 2 == 0 ? early_ms(random) : any_ms(random)));
        program.signal(SIGKILL);
        program.finish();
        for (std::size_t i = 0; i < 3; ++i)
            if (const auto number = boards.number(i)) given.insert(*number);
        const std::string state = dir.exists("run.jsonl.serial") ? dir.read("run.jsonl.serial") : "1000\n";
        ASSERT_TRUE(state.ends_with("\n")) << state;
        const std::uint32_t next = static_cast<std::uint32_t>(std::stoul(state));
        for (const std::uint32_t number : given) EXPECT_LT(number, next);
    }
    for (const std::uint32_t number : given) EXPECT_EQ(given.count(number), 1U) << number << " on two chips";
    for (const nlohmann::json& line : whole_lines(dir.read("run.jsonl"))) {
        const std::uint32_t number = line["serial"];
        EXPECT_TRUE(logged.insert(number).second) << number << " logged twice";
        EXPECT_EQ(given.count(number), 1U) << number << " logged, on no chip";
    }
}

// The script puts three 24C02s in, one after the other, and a 24C01, which takes the write of
// each page (its addresses wrap) but not the verify; each is taken out once reported. Then
// Ctrl+C, and the summary. On the built-in box and cobaltine-box over the fast link, and on
// the model adapters.
TEST(ProductionE2e, ASocketProgramsEachChipPutInUntilCtrlC) {
    const char* const places[] = {"sim:fast,timing=fast", "cobaltine-box", "i2c:model", "ch341a:model"};
    for (const std::string place : places) {
        SCOPED_TRACE(place);
        const TempDir dir("cobaltine-production-socket");
        std::mt19937 random(std::random_device{}());
        std::string image(256, '\0');
        for (char& byte : image) byte = static_cast<char>(random());
        image[0] = static_cast<char>(~image[0x80]);  // the 24C01's wrap shows at 0000h
        dir.write("image.bin", image);
        const auto put_in = [&](const std::string& what) {
            dir.write("socket.new", what + "\n");
            std::filesystem::rename(dir.file("socket.new"), dir.file("socket"));
        };
        put_in("empty");
        const std::string socket = ",socket=" + dir.file("socket") + ",image=" + dir.file("chip.bin");
        std::unique_ptr<BoxServerProcess> box;
        if (place == "cobaltine-box") box = std::make_unique<BoxServerProcess>("fast,timing=fast" + socket);
        const std::string port = box ? box->slave_path() : place + socket;
        CommandProcess program(e2e::bin_path("cobaltine"),
                               {"program", dir.file("image.bin"), "-t", "24c02", "-p", port, "-q", "--repeat",
                                "--serial", "0x10:4:1000:1:le", "--log", dir.file("run.jsonl")},
                               no_ports);
        const auto shows = [&](const std::string& text) {
            return program.wait_until(
                [&](const std::string& out, const std::string&) { return out.find(text) != std::string::npos; });
        };
        ASSERT_TRUE(shows(port + ": waiting for chip 1\n"));
        for (int chip = 1; chip <= 4; ++chip) {
            SCOPED_TRACE("chip " + std::to_string(chip));
            dir.write("chip.bin", std::string(256, '\xFF'));
            put_in(chip < 4 ? "24c02" : "24c01");
            const std::string said = port + ": chip " + std::to_string(chip);
            ASSERT_TRUE(shows(said + (chip < 4 ? " passed\n" : " failed: verify: ")));
            // Passed or failed, the socket waits until the chip is out.
            ASSERT_TRUE(program.wait_until([&](const std::string& out, const std::string&) {
                return count_of(out, port + ": take the chip out\n") == static_cast<std::size_t>(chip);
            }));
            if (chip < 4) {
                std::string expected = image;
                const auto number = static_cast<std::uint32_t>(999 + chip);
                for (int b = 0; b < 4; ++b) expected[serial_at + b] = static_cast<char>((number >> (8 * b)) & 0xFF);
                EXPECT_EQ(dir.read("chip.bin"), expected);
            }
            put_in("empty");
            ASSERT_TRUE(shows(port + ": waiting for chip " + std::to_string(chip + 1) + "\n"));
        }
        program.signal(SIGINT);
        const CommandOutcome outcome = program.finish();
        EXPECT_EQ(outcome.status, exit_device_failed) << outcome.err;
        EXPECT_TRUE(
            outcome.out.ends_with("summary: 3 passed, 1 failed; serial numbers given: 1000, 1001, 1002, 1003\n"))
            << outcome.out;
        const std::vector<nlohmann::json> lines = whole_lines(dir.read("run.jsonl"));
        ASSERT_EQ(lines.size(), 4U);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(lines[i]["serial"], 1000 + i);
            EXPECT_EQ(lines[i]["outcome"], i < 3 ? "passed" : "failed");
        }
    }
}

// The plain box cannot tell an empty socket from a blank chip: the run asks for Enter, and
// standard input at its end (here /dev/null) ends it before any chip.
TEST(ProductionE2e, OnThePlainBoxTheRunAsksForEnter) {
    const TempDir dir("cobaltine-production-plain");
    dir.write("image.bin", pattern(256));
    const std::string port = "sim:timing=fast,image=" + dir.file("chip.bin");
    const CommandOutcome run =
        run_command(e2e::bin_path("cobaltine"),
                    {"program", dir.file("image.bin"), "-t", "24c02", "-p", port, "-q", "--repeat"}, no_ports);
    EXPECT_EQ(run.status, exit_done) << run.err;
    EXPECT_EQ(run.out,
              port + ": put chip 1 in and press Enter\nsummary: 0 passed, 0 failed; serial numbers given: none\n");
}

// In a gang each socket goes its own way: a chip in the second is programmed while the first
// stays empty, and one in the first while the second still holds its chip.
TEST(ProductionE2e, InAGangEachSocketGoesItsOwnWay) {
    const TempDir dir("cobaltine-production-gang");
    dir.write("image.bin", pattern(256));
    const auto put_in = [&](const std::string& socket, const std::string& what) {
        dir.write(socket + ".new", what + "\n");
        std::filesystem::rename(dir.file(socket + ".new"), dir.file(socket));
    };
    std::vector<std::string> ports;
    for (const char* socket : {"a", "b"}) {
        put_in(socket, "empty");
        ports.push_back("sim:fast,timing=fast,socket=" + dir.file(socket) +
                        ",image=" + dir.file(std::string(socket) + ".bin"));
    }
    CommandProcess program(e2e::bin_path("cobaltine"),
                           {"program", dir.file("image.bin"), "-t", "24c02", "-p", ports[0], "-p", ports[1], "-q",
                            "--repeat", "--serial", "0x10:4:1000:1:le", "--serial-file", dir.file("next")},
                           no_ports);
    const auto shows = [&](const std::string& text) {
        return program.wait_until(
            [&](const std::string& out, const std::string&) { return out.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(shows(ports[0] + ": waiting for chip 1\n"));
    ASSERT_TRUE(shows(ports[1] + ": waiting for chip 1\n"));
    put_in("b", "24c02");
    ASSERT_TRUE(shows(ports[1] + ": chip 1 passed\n" + ports[1] + ": take the chip out\n"));
    put_in("a", "24c02");
    ASSERT_TRUE(shows(ports[0] + ": chip 1 passed\n" + ports[0] + ": take the chip out\n"));
    program.signal(SIGINT);
    const CommandOutcome outcome = program.finish();
    EXPECT_EQ(outcome.status, exit_interrupted) << outcome.err;  // every chip passed, then Ctrl+C
    EXPECT_TRUE(outcome.out.ends_with("summary: 2 passed, 0 failed; serial numbers given: 1000, 1001\n"))
        << outcome.out;
    EXPECT_EQ(dir.read("b.bin").substr(0x10, 4), std::string("\xE8\x03\x00\x00", 4));
    EXPECT_EQ(dir.read("a.bin").substr(0x10, 4), std::string("\xE9\x03\x00\x00", 4));
}

}  // namespace
}  // namespace cobaltine::testing
