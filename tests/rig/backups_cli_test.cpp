// The old contents kept before each write on the command line, each way to a chip: a backup
// made by program and erase, listed newest first with its SHA-256, programmed back to give the
// old chip; part of a chip kept by its pages; no backup with --no-backup or when the old
// contents did not all come; the oldest going past the limits. Every backup goes to a
// folder of the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/backup_store.hpp"
#include "cli/checksums.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "support/way_bench.hpp"

namespace cobaltine::testing {
namespace {

namespace fs = std::filesystem;

// The command line as the real process runs it, its state in the test's folder.
class BackupBench : public WayBench {
public:
    using WayBench::WayBench;

    std::string folder() const { return file("state/cobaltine/backups"); }

    CliRun cli(std::vector<std::string> arguments, bool with_state = true) const {
        std::map<std::string, std::string> environment{{"COBALTINE_COM1", "none"}, {"COBALTINE_COM2", "none"}};
        if (with_state) environment["XDG_STATE_HOME"] = file("state");
        std::ostringstream out;
        std::ostringstream err;
        cli::CliContext context{environment_of(environment), [] { return std::make_unique<VirtualClock>(); }, out, err};
        context.keeps_backups = true;
        const int status = cli::run_command_line(arguments, context);
        return {status, out.str(), err.str()};
    }
    CliRun on_chip(const std::string& command, std::vector<std::string> more = {}, bool with_state = true) const {
        std::vector<std::string> arguments{command, "-p", port(), "-t", type_name(), "-q"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return cli(arguments, with_state);
    }
    nlohmann::json listed() const { return nlohmann::json::parse(cli({"backups", "--json"}).out)["backups"]; }
};

TEST(Backups, ProgramAndEraseKeepTheOldChipAndProgrammingABackupGivesItBack) {
    unsigned seed = 60;
    for (const Way way : every_way) {
        SCOPED_TRACE(way_name(way));
        const std::string first_chip = random_bytes(512, ++seed);
        BackupBench bench(way, DeviceType::c24c04, first_chip);
        bench.write("new.bin", random_bytes(512, ++seed));

        const CliRun program = bench.on_chip("program", {bench.file("new.bin")});
        ASSERT_EQ(program.status, cli::exit_done) << program.err;
        EXPECT_NE(program.out.find(": the old contents are kept in " + bench.folder() + "/"), std::string::npos)
            << program.out;
        const std::string second_chip = bench.chip();
        ASSERT_EQ(bench.on_chip("erase").status, cli::exit_done);

        const nlohmann::json list = bench.listed();
        ASSERT_EQ(list.size(), 2u);
        // Newest first: the erase's holds what program left.
        const std::string erase_backup = list[0]["file"];
        const std::string program_backup = list[1]["file"];
        EXPECT_EQ(bench.read(fs::relative(erase_backup, bench.dir().path()).string()), second_chip);
        EXPECT_EQ(bench.read(fs::relative(program_backup, bench.dir().path()).string()), first_chip);
        EXPECT_EQ(list[1]["sha256"], cli::sha256_of(first_chip));
        EXPECT_TRUE(list[1]["intact"]);
        EXPECT_NE(program_backup.find(bench.type_name() == "24c04" ? "-24C04" : ""), std::string::npos);
        const std::string text = bench.cli({"backups"}).out;
        EXPECT_EQ(text.find(erase_backup), 0u) << text;

        // The BIN takes the chip back; the write it makes is backed up too.
        const CliRun back = bench.on_chip("program", {program_backup});
        ASSERT_EQ(back.status, cli::exit_done) << back.err;
        EXPECT_EQ(bench.chip(), first_chip);
        EXPECT_EQ(bench.listed().size(), 3u);

        // --no-backup keeps nothing.
        ASSERT_EQ(bench.on_chip("erase", {"--no-backup"}).status, cli::exit_done);
        EXPECT_EQ(bench.listed().size(), 3u);
    }
}

TEST(Backups, PartOfAChipIsKeptByThePagesItTouches) {
    const std::string old_chip = random_bytes(512, 70);
    BackupBench bench(Way::fast_box, DeviceType::c24c04, old_chip);
    bench.write("part.bin", random_bytes(16, 71));
    ASSERT_EQ(bench.on_chip("program", {"--offset", "0xF8", "--length", "16", bench.file("part.bin")}).status,
              cli::exit_done);
    const nlohmann::json list = bench.listed();
    ASSERT_EQ(list.size(), 1u);
    const std::string backup = list[0]["file"];
    EXPECT_NE(backup.find("-at-00F0h"), std::string::npos) << backup;  // pages 00F0h to 010Fh
    EXPECT_EQ(list[0]["size"], 32);
    ASSERT_EQ(bench.on_chip("program", {"--offset", "0xF0", "--keep-rest", backup}).status, cli::exit_done);
    EXPECT_EQ(bench.chip(), old_chip);
}

TEST(Backups, NothingIsWrittenWithoutTheBackup) {
    const std::string old_chip = random_bytes(512, 80);
    BackupBench bench(Way::box, DeviceType::c24c04, old_chip);
    bench.write("new.bin", random_bytes(512, 81));

    // No folder to keep them in.
    const CliRun nowhere = bench.on_chip("program", {bench.file("new.bin")}, false);
    EXPECT_EQ(nowhere.status, cli::exit_file_or_port);
    EXPECT_NE(nowhere.err.find("give --no-backup"), std::string::npos) << nowhere.err;

    // A folder that cannot be made.
    bench.write("state", "a file where the folder would go");
    const CliRun blocked = bench.on_chip("program", {bench.file("new.bin")});
    EXPECT_EQ(blocked.status, cli::exit_file_or_port);
    EXPECT_NE(blocked.err.find("the old contents could not be kept, so nothing was written"), std::string::npos)
        << blocked.err;
    EXPECT_EQ(bench.chip(), old_chip);
    fs::remove(bench.file("state"));

    // A box that falls silent while the old contents come.
    const CliRun silent =
        bench.cli({"program", "-p", bench.port() + ",drop=40", "-t", "24c04", "-q", bench.file("new.bin")});
    EXPECT_EQ(silent.status, cli::exit_device_failed);
    EXPECT_EQ(bench.chip(), old_chip);
    EXPECT_TRUE(bench.listed().empty());
}

TEST(Backups, TheOldestGoPastTwoHundredOrSixtyFourMegabytes) {
    BackupBench bench(Way::box, DeviceType::c24c02, random_bytes(256, 90));
    fs::create_directories(bench.folder());
    // Names older than any backup made now; sparse, so that 64 MB costs nothing.
    const auto old_backup = [&](int n, std::uintmax_t size) {
        char name[64];
        std::snprintf(name, sizeof name, "/20000101-000000.%03d-old-24C02.bin", n);
        const std::string path = bench.folder() + name;
        bench.write(fs::relative(path, bench.dir().path()).string(), "");
        fs::resize_file(path, size);
        return path;
    };
    for (int n = 0; n < 200; ++n) old_backup(n, 256);
    ASSERT_EQ(bench.on_chip("erase").status, cli::exit_done);
    EXPECT_EQ(bench.listed().size(), 200u);
    EXPECT_FALSE(fs::exists(bench.folder() + "/20000101-000000.000-old-24C02.bin"));
    EXPECT_TRUE(fs::exists(bench.folder() + "/20000101-000000.001-old-24C02.bin"));

    const std::string large = old_backup(999, cli::most_backup_bytes);
    ASSERT_EQ(bench.on_chip("erase").status, cli::exit_done);
    // With it the newest pass 64 MB: it goes, and every one older than it.
    EXPECT_FALSE(fs::exists(large));
    EXPECT_EQ(bench.listed().size(), 2u);
}

}  // namespace
}  // namespace cobaltine::testing
