// Direct adapters as ports, through the same seam as a box: the command line and the menu on
// the chip model behind the Linux adapter's bus and behind the CH341A's fake USB, on virtual
// clocks. Whatever a pass does on the box, it does the same on an adapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "adapters/registry/adapter_box.hpp"
#include "adapters/registry/adapter_registry.hpp"
#include "app/device_types.hpp"
#include "app/main_menu.hpp"
#include "app/session.hpp"
#include "app/startup.hpp"

#include "cli/adapter_listing.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "i2c/eeprom_on_bus.hpp"
#include "main/commands.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "support/chip_types.hpp"
#include "support/cli_run.hpp"
#include "support/device_rig.hpp"
#include "support/mapped_session.hpp"
#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {
namespace {

std::size_t size_of(DeviceType type) { return static_cast<std::size_t>(device_type_info(type).end_address + 1); }

// The ways to one chip: the built-in box, and the chip model behind each bus adapter of the
// registry ("PREFIX:model,...").
struct Way {
    std::string prefix;  // empty: the built-in box
    bool box() const { return prefix.empty(); }
};
const Way box_way{};
const Way linux_i2c_way{"i2c"};
const Way ch341a_way{"ch341a"};

std::vector<Way> adapter_ways() {
    std::vector<Way> ways;
    for (const adapters::RegistryLine& line : adapters::registry_lines())
        if (line.row->kind == adapters::PortKind::bus && line.model.open)
            ways.push_back({std::string(line.row->prefix)});
    return ways;
}
std::vector<Way> every_way() {
    std::vector<Way> ways{box_way};
    for (const Way& way : adapter_ways()) ways.push_back(way);
    return ways;
}
std::string way_name(const Way& way) { return way.box() ? "box" : way.prefix; }
// What each adapter's model calls itself where a box's firmware text stands.
std::string model_name(const Way& way) {
    const std::map<std::string, std::string> names{{"i2c", "I2C chip model"}, {"ch341a", "CH341A 3.04 (USB model)"}};
    return names.at(way.prefix);
}

// A folder with the chip's image; the command line runs on virtual clocks.
class Bench {
public:
    Bench(const Way& way, DeviceType type, std::string chip = {}, std::string more = {})
        : way_(way), type_(type), more_(std::move(more)) {
        chip.resize(size_of(type), '\xFF');
        dir_.write("chip.bin", chip);
    }

    std::string port() const {
        // An empty socket has no image to keep.
        const bool empty_socket = more_.starts_with("chip=none");
        const std::string chip = empty_socket ? more_ : "chip=" + chip_name(type_) + ",image=" + file("chip.bin");
        const std::string extra = more_.empty() || empty_socket ? "" : "," + more_;
        // The box's fast link tells an empty socket, as the adapters do.
        if (way_.box()) return std::string("sim:timing=fast,") + (empty_socket ? "fast," : "") + chip + extra;
        return way_.prefix + ":model," + chip + extra;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, std::string_view bytes) const { dir_.write(name, bytes); }
    std::string read(const std::string& name) const { return dir_.read(name); }
    bool exists(const std::string& name) const { return dir_.exists(name); }
    std::string chip() const { return dir_.read("chip.bin"); }

    CliRun run(const std::vector<std::string>& arguments) const { return run_cli(arguments); }
    // A device subcommand on the bench's port, quiet; FILE is a file of the bench's.
    CliRun device(const std::string& command, const std::string& file_name = {}) const {
        std::vector<std::string> arguments{command, "--port", port(), "--type", chip_name(type_), "-q"};
        if (!file_name.empty()) arguments.push_back(file(file_name));
        return run(arguments);
    }

private:
    Way way_;
    DeviceType type_;
    std::string more_;
    TempDir dir_{"cobaltine-adapter"};
};

// What a round of every pass leaves: each step's status, and the chip and files after it.
struct Round {
    std::vector<int> statuses;
    std::string programmed;  // the chip after program
    std::string read;        // the file read back
    std::string erased;      // the chip after erase
    bool operator==(const Round&) const = default;
};

Round every_pass(const Way& way, DeviceType type, const std::string& old, const std::string& data) {
    Bench bench(way, type, old);
    bench.write("image.bin", data);
    Round round;
    round.statuses.push_back(bench.device("program", "image.bin").status);
    round.programmed = bench.chip();
    round.statuses.push_back(bench.device("verify", "image.bin").status);
    round.statuses.push_back(bench.device("read", "out.bin").status);
    round.read = bench.exists("out.bin") ? bench.read("out.bin") : "";
    round.statuses.push_back(bench.device("blank").status);
    round.statuses.push_back(bench.device("erase").status);
    round.erased = bench.chip();
    round.statuses.push_back(bench.device("blank").status);
    round.statuses.push_back(bench.device("dump").status);
    return round;
}

TEST(AdapterPort, EveryPassOnEveryTypeGivesWhatTheBoxGives) {
    for (const DeviceType type : every_chip_type) {
        SCOPED_TRACE(chip_name(type));
        const std::string old = byte_pattern(size_of(type), 5, 1);
        const std::string data = byte_pattern(size_of(type), 7, 3);
        const Round on_box = every_pass(box_way, type, old, data);
        const Round expected{{cli::exit_done, cli::exit_done, cli::exit_done, cli::exit_device_failed, cli::exit_done,
                              cli::exit_done, cli::exit_done},
                             data,
                             data,
                             std::string(size_of(type), '\xFF')};
        EXPECT_EQ(on_box, expected);
        for (const Way& way : adapter_ways()) {
            SCOPED_TRACE(way_name(way));
            EXPECT_EQ(every_pass(way, type, old, data), on_box);
        }
    }
}

// pins= on the types whose select carries the block: the pins that are block bits are not the
// chip's (it does not compare them), so they stay out of the select, and every block reads
// its own bytes.
TEST(AdapterPort, PinsStayOutOfTheBlockBits) {
    struct Case {
        DeviceType type;
        const char* pins;
    };
    for (const Case& c :
         {Case{DeviceType::c24c04, "pins=1"}, Case{DeviceType::c24c08, "pins=3"}, Case{DeviceType::c24c16, "pins=7"}}) {
        for (const Way& way : adapter_ways()) {
            SCOPED_TRACE(std::string(way_name(way)) + " " + chip_name(c.type) + " " + c.pins);
            const std::string data = block_pattern(size_of(c.type), 11, 5);
            Bench bench(way, c.type, data, c.pins);
            const CliRun r = bench.device("read", "out.bin");
            EXPECT_EQ(r.status, cli::exit_done) << r.err;
            EXPECT_TRUE(bench.exists("out.bin") && bench.read("out.bin") == data);
        }
    }
}

// A transfer that fails in the middle of a pass (the adapter stays, unlike an unplug) is tried
// again, and the pass goes on and says so; a fault that persists over the tries still ends it
// as failed, never "done" with FFh where the bytes did not come. A CH341A's time-out is not
// tried again: its reply may still come and be taken for the retry's.
TEST(AdapterPort, ATransferFaultIsTriedAgainAndOneThatPersistsFailsThePass) {
    const std::string old = byte_pattern(size_of(DeviceType::c24c16), 5, 1);
    const std::string data = byte_pattern(size_of(DeviceType::c24c16), 7, 3);
    struct Case {
        Way way;
        const char* fault;  // at a transfer mid-pass
        bool passes;        // the retry took
    };
    for (const Case& c : {
             Case{linux_i2c_way, "fail_at=52", true},                 // an EIO
             Case{ch341a_way, "fail_at=120", true},                   // a USB stall
             Case{linux_i2c_way, "time_out_at=52", true},             // the ioctl's time-out
             Case{ch341a_way, "time_out_at=120", false},              // the USB transfer's time-out
             Case{ch341a_way, "fail_at=120,time_out_at=123", false},  // a stall, then its retry times out
             Case{linux_i2c_way, "chip=none,nack=eio", false},        // EIO on every transfer
         }) {
        for (const std::string command : {"read", "program", "verify"}) {
            SCOPED_TRACE(way_name(c.way) + " " + c.fault + " " + command);
            Bench bench(c.way, DeviceType::c24c16, old, c.fault);
            const bool writes = command == "program" && c.passes;
            bench.write("image.bin", writes ? data : old);
            const std::string file = command == "read" ? "out.bin" : "image.bin";
            const CliRun r =
                bench.run({command, "--port", bench.port(), "--type", "24c16", "--json", bench.file(file)});
            EXPECT_EQ(bench.chip(), writes ? data : old);
            if (!c.passes) {
                EXPECT_EQ(r.status, cli::exit_file_or_port) << r.out << r.err;  // as without the tries
                EXPECT_NE(r.out.find("Device I/O error"), std::string::npos) << r.out;
                EXPECT_FALSE(bench.exists("out.bin"));
                continue;
            }
            ASSERT_EQ(r.status, cli::exit_done) << r.out << r.err;
            const auto port = nlohmann::json::parse(r.out)["ports"][0];
            EXPECT_EQ(port["transfers_retried"], 1);
            EXPECT_NE(port["result"].get<std::string>().find(", 1 bus transfer retried after an adapter error"),
                      std::string::npos)
                << port["result"];
            if (command == "read") {
                EXPECT_EQ(bench.read("out.bin"), old);
            }
        }
    }
}

// A chip that misses a select after it has answered (a noisy bus) has stopped answering
// there: the pass ends with the address, not as an empty socket.
TEST(AdapterPort, AChipThatFallsSilentMidPassStoppedAnsweringThere) {
    const std::string old = byte_pattern(size_of(DeviceType::c24c64), 5, 1);
    struct Case {
        Way way;
        const char* faults;  // seeded so that the first fault no try passes is a missed select at 1000h
    };
    for (const Case& c : {Case{linux_i2c_way, "faults=1:0.03"}, Case{ch341a_way, "faults=5:0.006"}}) {
        SCOPED_TRACE(way_name(c.way) + " " + c.faults);
        Bench bench(c.way, DeviceType::c24c64, old, c.faults);
        const CliRun r = bench.device("read", "out.bin");
        EXPECT_EQ(r.status, cli::exit_device_failed);
        EXPECT_NE(r.err.find("the chip stopped answering at 1000h"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no chip answers"), std::string::npos) << r.err;
        EXPECT_FALSE(bench.exists("out.bin"));
    }
}

// Transfers failing at random (faults=SEED:RATE: I/O errors, stalls, time-outs that leave the
// CH341A's reply for the next read, missed selects, unplugs) never give wrong data: a pass
// either ends "done" with the chip and the files right, or fails and says so.
// A CH341A clocked past what the chip takes (speed=750 on a part rated 400 kHz) reads every run
// twice; once two reads differ, the rest goes at 100 kHz, and every pass says from where, a
// program's spans and its backup read included.
TEST(AdapterPort, AClockTooFastForTheChipIsSlowedAndTheOutcomeSaysSo) {
    const std::string old = byte_pattern(size_of(DeviceType::c24c16), 5, 1);
    const std::string data = byte_pattern(size_of(DeviceType::c24c16), 7, 3);
    for (const std::string command : {"read", "program", "verify"}) {
        SCOPED_TRACE(command);
        Bench bench(ch341a_way, DeviceType::c24c16, old, "speed=750,max_khz=400");
        const bool writes = command == "program";
        bench.write("image.bin", writes ? data : old);
        const std::string file = command == "read" ? "out.bin" : "image.bin";
        const CliRun r = bench.run({command, "--port", bench.port(), "--type", "24c16", "--json", bench.file(file)});
        ASSERT_EQ(r.status, cli::exit_done) << r.out << r.err;
        EXPECT_EQ(bench.chip(), writes ? data : old);
        if (command == "read") {
            EXPECT_EQ(bench.read("out.bin"), old);
        }
        const auto port = nlohmann::json::parse(r.out)["ports"][0];
        EXPECT_TRUE(port["slowed_from"].is_number()) << port;
        EXPECT_NE(port["result"].get<std::string>().find(" on (two reads at 750 kHz differed)"), std::string::npos)
            << port["result"];
    }
}

TEST(AdapterPort, TransfersFailingAtRandomFailPlainlyOrGiveTheRightData) {
    const DeviceType type = DeviceType::c24c64;
    const std::string old = byte_pattern(size_of(type), 5, 1);
    const std::string data = byte_pattern(size_of(type), 7, 3);
    for (const Way& way : adapter_ways()) {
        std::map<bool, int> ended_done;
        for (int seed = 1; seed <= 8; ++seed) {
            // The CH341A makes about four USB transfers of each bus transfer.
            const std::string faults = "faults=" + std::to_string(seed) + (way.prefix == "i2c" ? ":0.004" : ":0.001");
            for (const char* command : {"program", "verify", "read"}) {
                SCOPED_TRACE(std::string(way_name(way)) + " " + command + " " + faults);
                Bench bench(way, type, old, faults);
                bench.write("image.bin", std::string(command) == "verify" ? old : data);
                const std::string file = std::string(command) == "read" ? "out.bin" : "image.bin";
                const CliRun r = bench.device(command, file);
                ++ended_done[r.status == cli::exit_done];
                if (std::string(command) == "program") {
                    if (r.status == cli::exit_done) {
                        EXPECT_EQ(bench.chip(), data);
                    }
                    continue;
                }
                EXPECT_EQ(bench.chip(), old);
                if (std::string(command) == "read" && bench.exists("out.bin")) {
                    EXPECT_EQ(bench.read("out.bin"), old);
                }
                if (r.status != cli::exit_done) {
                    EXPECT_FALSE(r.err.empty());
                } else if (std::string(command) == "read") {
                    EXPECT_TRUE(bench.exists("out.bin"));
                }
            }
        }
        // The rate shakes some passes and lets others through.
        EXPECT_GT(ended_done[true], 0) << way_name(way);
        EXPECT_GT(ended_done[false], 0) << way_name(way);
    }
}

// A model's image is the user's file: a pass that only reads leaves a short one as it was (the
// padding is in memory), a write lengthens it; and while one run holds it, another is refused
// as at a port in use.
TEST(AdapterPort, AModelsImageIsReadAsItIsAndHeldWhileInUse) {
    const std::string half = byte_pattern(128, 3, 1);
    for (const Way& way : adapter_ways()) {
        SCOPED_TRACE(way_name(way));
        Bench bench(way, DeviceType::c24c02);
        bench.write("chip.bin", half);
        for (const char* command : {"read", "verify", "blank"}) {
            SCOPED_TRACE(command);
            bench.write("image.bin", half + std::string(128, '\xFF'));
            const CliRun r = bench.device(command, std::string(command) == "blank" ? "" : "image.bin");
            EXPECT_EQ(r.status, std::string(command) == "blank" ? cli::exit_device_failed : cli::exit_done) << r.err;
            EXPECT_EQ(bench.chip(), half);
        }
        EXPECT_EQ(bench.read("image.bin"), half + std::string(128, '\xFF'));  // the read's file

        {
            VirtualClock clock;
            adapters::AdapterBox holder(bench.port(), clock);
            ASSERT_NE(holder.bus(), nullptr);
            const CliRun second = bench.device("read", "second.bin");
            EXPECT_EQ(second.status, cli::exit_file_or_port) << second.err;
            EXPECT_NE(second.err.find(bench.file("chip.bin") + ": in use by another program"), std::string::npos)
                << second.err;
            EXPECT_FALSE(bench.exists("second.bin"));
        }
        bench.write("image.bin", std::string(256, '\x5A'));
        EXPECT_EQ(bench.device("program", "image.bin").status, cli::exit_done);
        EXPECT_EQ(bench.chip(), std::string(256, '\x5A'));
    }
}

// The types past 24C256 on the adapters: the bits above the word address travel in the
// select, so each 64 KB block holds its own bytes, and the read gives them back.
TEST(AdapterPort, TheWideTypesKeepEachBlockApart) {
    for (const DeviceType type : {DeviceType::c24c512, DeviceType::c24cm01, DeviceType::c24cm02}) {
        SCOPED_TRACE(chip_name(type));
        std::string data(size_of(type), '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 7 + 3 + (i >> 8) * 13 + (i >> 16) * 101) & 0xFF);
        for (const Way& way : adapter_ways()) {
            SCOPED_TRACE(way_name(way));
            Bench bench(way, type);
            bench.write("image.bin", data);
            EXPECT_EQ(bench.device("program", "image.bin").status, cli::exit_done);
            EXPECT_TRUE(bench.chip() == data);
            EXPECT_EQ(bench.device("read", "out.bin").status, cli::exit_done);
            EXPECT_TRUE(bench.exists("out.bin") && bench.read("out.bin") == data);
        }
    }
}

// An empty socket reads FFh and takes nothing; a stuck cell fails the write at its address;
// both reported as the box reports them, word for word. An adapter writes a page at a time,
// so after a write error the chip matches the box's up to the start of the failing page.
TEST(AdapterPort, AMissingChipAndAStuckCellReportAsOnTheBox) {
    struct Case {
        const char* name;
        DeviceType type;
        std::string more;
        const char* command;
        std::size_t same_up_to;  // bytes of the chip (or the file read) that match the box's
    };
    const Case cases[] = {
        {"no chip read", DeviceType::c24c02, "chip=none", "read", 256},
        {"no chip program", DeviceType::c24c02, "chip=none", "program", 256},
        {"no chip blank", DeviceType::c24c256, "chip=none", "blank", 0x8000},
        {"stuck program", DeviceType::c24c16, "stuck=0x321:0x5A", "program", 0x320},
        {"stuck verify", DeviceType::c24c256, "stuck=0x4000:0x00", "verify", 0x8000},
        {"stuck erase", DeviceType::c24c02, "stuck=0x10:0x00", "erase", 0x10},
    };
    const std::vector<Way> ways = every_way();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CliRun> runs;
        std::vector<std::string> files;
        for (const Way& way : ways) {
            Bench bench(way, c.type, byte_pattern(size_of(c.type), 5, 2), c.more);
            bench.write("image.bin", byte_pattern(size_of(c.type), 3, 9));
            const std::string command = c.command;
            const std::string file = command == "read"                          ? "out.bin"
                                     : command == "blank" || command == "erase" ? ""
                                                                                : "image.bin";
            CliRun run = bench.device(command, file);
            // The port's name and the folder differ; what follows them does not.
            for (const auto& [name, stands_for] :
                 {std::pair{bench.port(), std::string("PORT")}, std::pair{bench.file(""), std::string("FOLDER/")}})
                for (std::string* text : {&run.out, &run.err})
                    for (std::size_t at; (at = text->find(name)) != std::string::npos;)
                        text->replace(at, name.size(), stands_for);
            runs.push_back(run);
            const std::string read = bench.exists("out.bin") ? bench.read("out.bin") : "";
            files.push_back((command == "read" ? read : bench.chip()).substr(0, c.same_up_to));
        }
        EXPECT_NE(runs[0].status, cli::exit_file_or_port) << runs[0].err;
        for (std::size_t i = 1; i < runs.size(); ++i) {
            SCOPED_TRACE(way_name(ways[i]));
            EXPECT_EQ(runs[i].status, runs[0].status);
            EXPECT_EQ(runs[i].err, runs[0].err);
            EXPECT_TRUE(files[i] == files[0]);
        }
    }
}

// An adapter unplugged mid-pass ends the run as a line that hung up: "Device I/O error", the
// status of a port error, and no file changed or half written.
TEST(AdapterPort, UnpluggedMidPassFailsAsALostLineAndLeavesTheFilesWhole) {
    for (const Way& way : adapter_ways()) {
        for (const char* command : {"read", "program", "verify"}) {
            SCOPED_TRACE(std::string(way_name(way)) + " " + command);
            const std::string old = byte_pattern(size_of(DeviceType::c24c256), 1, 0);
            Bench bench(way, DeviceType::c24c256, old, "unplug_after=40");
            const std::string image = byte_pattern(size_of(DeviceType::c24c256), 11, 2);
            bench.write("image.bin", image);
            bench.write("out.bin", "the old file");
            const CliRun run = bench.device(command, command == std::string("read") ? "out.bin" : "image.bin");
            EXPECT_EQ(run.status, cli::exit_file_or_port);
            EXPECT_NE(run.err.find("Device I/O error"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("the adapter went away"), std::string::npos) << run.err;
            EXPECT_EQ(bench.read("out.bin"), "the old file");
            EXPECT_EQ(bench.read("image.bin"), image);
        }
    }
}

// An SMBus-only adapter cannot send a two-byte word address: the run says so before it
// touches the chip; the one-byte types work there.
TEST(AdapterPort, AnSMBusOnlyAdapterRefusesTwoByteTypesInPlainWords) {
    for (const DeviceType type : every_chip_type) {
        SCOPED_TRACE(chip_name(type));
        const std::string data = byte_pattern(size_of(type), 13, 4);
        Bench bench(linux_i2c_way, type, data, "smbus");
        const CliRun run = bench.device("read", "out.bin");
        if (device_type_info(type).addressing == AddressingClass::two_byte) {
            EXPECT_EQ(run.status, cli::exit_file_or_port);
            EXPECT_NE(run.err.find("this adapter cannot address a 24C32 or larger (SMBus only)"), std::string::npos)
                << run.err;
            EXPECT_FALSE(bench.exists("out.bin"));
        } else {
            EXPECT_EQ(run.status, cli::exit_done) << run.err;
            EXPECT_EQ(bench.read("out.bin"), data);
        }
    }
}

// The chip's address pins: a chip wired at 52h answers only on a port that says pins=2.
TEST(AdapterPort, ThePinsOptionSelectsTheChipWiredThere) {
    const std::string data = byte_pattern(size_of(DeviceType::c24c02), 3, 1);
    for (const Way& way : adapter_ways()) {
        SCOPED_TRACE(way_name(way));
        // The model's chip compares its select bits with pins tied low: pins=0 finds it; on
        // pins=2 no chip answers, which the adapter tells, and no file is written.
        Bench found(way, DeviceType::c24c02, data, "pins=0");
        ASSERT_EQ(found.device("read", "out.bin").status, cli::exit_done);
        EXPECT_EQ(found.read("out.bin"), data);
        Bench elsewhere(way, DeviceType::c24c02, data, "pins=2");
        const CliRun run = elsewhere.device("read", "out.bin");
        EXPECT_EQ(run.status, cli::exit_device_failed);
        EXPECT_NE(run.err.find("no chip answers"), std::string::npos) << run.err;
        EXPECT_FALSE(elsewhere.exists("out.bin"));
    }
}

// A gang across two adapters programs both.
TEST(AdapterPort, AGangAcrossTwoAdaptersProgramsEach) {
    const std::string data = byte_pattern(size_of(DeviceType::c24c16), 9, 5);
    Bench first(linux_i2c_way, DeviceType::c24c16);
    Bench second(ch341a_way, DeviceType::c24c16);
    first.write("image.bin", data);
    const CliRun run =
        first.run({"program", "-p", first.port(), "-p", second.port(), "-t", "24c16", "-q", first.file("image.bin")});
    EXPECT_EQ(run.status, cli::exit_done) << run.err;
    EXPECT_EQ(first.chip(), data);
    EXPECT_EQ(second.chip(), data);
}

// The survey finds an adapter as what it is, a direct adapter, by its name.
TEST(AdapterPort, PortsShowsTheAdapterByName) {
    for (const Way& way : adapter_ways()) {
        Bench bench(way, DeviceType::c24c02);
        const CliRun run = bench.run({"ports", "-p", bench.port()});
        EXPECT_EQ(run.status, cli::exit_done);
        EXPECT_NE(run.out.find(std::string("  a direct adapter, \"") + model_name(way) + "\"\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("box"), std::string::npos) << run.out;
        const auto port = nlohmann::json::parse(bench.run({"ports", "-p", bench.port(), "--json"}).out)["ports"][0];
        EXPECT_EQ(port["found"], "direct_adapter") << port.dump();
        EXPECT_EQ(port["name"], model_name(way)) << port.dump();
    }
    // A bad mapping is a usage error before anything is opened.
    const std::pair<const char*, const char*> bad_mappings[] = {
        {"i2c:/dev/i2c-7,speed=100", "speed: unknown adapter option"},
        {"ch341a:1-x", "1-x: not a place of this adapter"},
        {"ch341a,speed=300", "speed: expected 20, 100, 400 or 750 kHz"},
        {"i2c:", "names no device"},
        {"ch341a,pins=8", "pins: expected 0 to 7"},
    };
    for (const auto& [mapping, why] : bad_mappings) {
        const CliRun bad = Bench(linux_i2c_way, DeviceType::c24c02).run({"ports", "-p", mapping});
        EXPECT_EQ(bad.status, cli::exit_usage) << mapping;
        EXPECT_NE(bad.err.find(why), std::string::npos) << bad.err;
    }
}

// The menu: start-up finds the adapter on COM1, row 2 shows its name, and Read device fills
// the buffer from the chip.
TEST(AdapterPort, TheMenuStartsUpOnTheAdapterAndReadsTheChip) {
    for (const Way& way : adapter_ways()) {
        SCOPED_TRACE(way_name(way));
        const std::string data = byte_pattern(size_of(DeviceType::c24c16), 7, 2);
        Bench bench(way, DeviceType::c24c16, data);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(bench.file(""));
        {
            MappedSession<VirtualClock> s(
                environment_of({{"COBALTINE_COM1", bench.port()}, {"COBALTINE_COM2", "none"}}));
            StartUp(s.session);
            EXPECT_EQ(s.session.state.port_state, PortState::open);
            EXPECT_EQ(s.session.state.port_name, "COM1");
            const std::string name = model_name(way);
            EXPECT_EQ(s.session.state.firmware_version, name);
            s.terminal.push_keys("T\r6");
            MainMenuPass(s.session, menu_commands());
            s.terminal.push_keys("R\r");
            s.terminal.push_key_on_wait(" ");
            MainMenuPass(s.session, menu_commands());
            EXPECT_EQ(s.console.screen().row_text(2), name);  // a name, not a box's firmware
        }
        EXPECT_EQ(bench.read("_BUFFER.$$$").substr(0, data.size()), data);
        std::filesystem::current_path(previous);
    }
}

// The menu's passes on an adapter go over its bus, as the command line's do, not through the
// plain commands its port answers: an SMBus-only adapter refuses a 24C32 there too, where the
// plain commands would read it as FFh.
TEST(AdapterPort, TheMenuPassesGoOverTheBus) {
    const std::string data = byte_pattern(size_of(DeviceType::c24c32), 5, 3);
    Bench bench(linux_i2c_way, DeviceType::c24c32, data, "smbus");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(bench.file(""));
    {
        MappedSession<VirtualClock> s(environment_of({{"COBALTINE_COM1", bench.port()}, {"COBALTINE_COM2", "none"}}));
        StartUp(s.session);
        s.terminal.push_keys("T\r7");
        MainMenuPass(s.session, menu_commands());
        s.terminal.push_keys("R\r");
        s.terminal.push_key_on_wait(" ");
        try {
            MainMenuPass(s.session, menu_commands());
            ADD_FAILURE() << "the read went on";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::unavailable);
            EXPECT_EQ(failure.text(), i2c::smbus_two_byte_refusal);
        }
    }
    EXPECT_NE(bench.read("_BUFFER.$$$").substr(0, data.size()), std::string(data.size(), '\xFF'));
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace cobaltine::testing

namespace cobaltine::testing {
namespace {

// "ports" without --port lists the adapters that could be mapped, after the ports; with
// --port it sticks to the ports given.
TEST(AdapterPort, PortsWithoutAPortListsTheMachinesAdapters) {
    const std::vector<cli::AdapterFinding> machine{
        {"i2c:/dev/i2c-1", "MCP2221 usb-i2c bridge", {}, false, true, {0x50, 0x53}},
        {"i2c:/dev/i2c-2", "SMBus stub driver (SMBus only)", {}, true, true, {}},
        {"i2c:/dev/i2c-3", "", "Permission denied", false, false, {}},
        {"ch341a:1-1.4", "CH341A 3.04", {}, false, false, {}},
    };
    auto run = [&machine](std::vector<std::string> arguments) {
        std::ostringstream out;
        std::ostringstream err;
        cli::CliContext context{environment_of({{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}}),
                                [] { return std::make_unique<VirtualClock>(); }, out, err};
        context.survey_adapters = [&machine] { return machine; };
        cli::run_command_line(arguments, context);
        return out.str();
    };
    const std::string text = run({"ports"});
    for (const char* line : {"ADAPTER         NAME                            ANSWERS\n",
                             "i2c:/dev/i2c-1  MCP2221 usb-i2c bridge          50h 53h\n",
                             "i2c:/dev/i2c-2  SMBus stub driver (SMBus only)  none of 50h-57h\n",
                             "i2c:/dev/i2c-3                                  Permission denied\n",
                             "ch341a:1-1.4    CH341A 3.04                     -\n"})
        EXPECT_NE(text.find(line), std::string::npos) << text;
    const auto json = nlohmann::json::parse(run({"ports", "--json"}));
    EXPECT_EQ(json["adapters"].size(), 4u);
    EXPECT_EQ(json["adapters"][0]["answering"], nlohmann::json::array({0x50, 0x53}));
    EXPECT_EQ(json["adapters"][1]["smbus_only"], true);
    EXPECT_EQ(json["adapters"][2]["detail"], "Permission denied");
    EXPECT_EQ(run({"ports", "-p", "sim:"}).find("ADAPTER"), std::string::npos);

    // COM1 and COM2 lead nowhere: an adapter that can be used is still something found.
    const cli::AdapterFinding serial_mode{"ch341a:1-1.3", "CH341A 3.04", "in serial mode", false, false, {}};
    struct Case {
        std::vector<cli::AdapterFinding> adapters;
        int status;
    };
    for (const Case& c : {Case{machine, cli::exit_done}, Case{{machine[3]}, cli::exit_done},
                          Case{{machine[2], serial_mode}, cli::exit_no_box}, Case{{}, cli::exit_no_box}}) {
        std::ostringstream out;
        std::ostringstream err;
        cli::CliContext context{environment_of({{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}}),
                                [] { return std::make_unique<VirtualClock>(); }, out, err};
        context.survey_adapters = [&c] { return c.adapters; };
        EXPECT_EQ(cli::run_command_line({"ports"}, context), c.status) << out.str();
        context.survey_adapters = [&c] { return c.adapters; };
        EXPECT_EQ(cli::run_command_line({"ports", "--json"}, context), c.status) << out.str();
        EXPECT_EQ(nlohmann::json::parse(out.str().substr(out.str().find('{')))["status"], c.status);
    }
}

}  // namespace
}  // namespace cobaltine::testing
