#pragma once
// One port's device work: the link opened, the mode sent, the box asked whether it is there,
// then the pass with an observer that moves the progress and listens for Ctrl+C. Every
// failure of the port ends in the result, never as an exception.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "cli/backup_store.hpp"
#include "cli/cli_request.hpp"
#include "cli/job_result.hpp"
#include "cli/port_target.hpp"
#include "cli/progress_board.hpp"
#include "link/pass_link.hpp"

namespace cobaltine::cli {

struct PassRun;

struct DeviceJob {
    Subcommand command;
    const DeviceTypeInfo& type;
    const std::string* image = nullptr;  // program, verify: the file's bytes, one per address
    std::ostream* dump_out = nullptr;    // dump: where the lines go as they come
    std::function<bool()> interrupted;
    bool every_page = false;  // program, erase: no page is skipped
    bool twice = false;       // read: twice over a link without frames
    // Once the box has answered, just before the pass; a Failure it throws ends the job there.
    std::function<void()> before_pass{};
    // In place of the subcommand's own pass (the socket's presence check).
    void (*pass)(PassRun& run, JobResult& result) = nullptr;
    // The link stays open for the next job: a socket's looks and chips, where opening the
    // port again may reset the box.
    bool keep_link_open = false;
    AddressRange range{0, 0};         // the part of the chip the pass covers
    std::vector<AddressRange> spans;  // program, erase: the parts written, in order
    std::string sha256;               // verify: the checksum the range must have, in place of a file
    BackupStore* backups = nullptr;   // program, erase: where the old contents go first; none: not kept
    bool force = false;               // no type check
};

JobResult run_device_job(PortTarget& target, const DeviceJob& job, ProgressBoard& board, std::size_t slot);

}  // namespace cobaltine::cli
