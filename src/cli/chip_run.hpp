#pragma once
// One chip's work on a production bench: its serial number taken and written into its own
// copy of the image just before its pass, the work, then its line in the log. The ports of a
// gang share one run; each board takes its own number.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/device_types.hpp"
#include "cli/chip_log.hpp"
#include "cli/cli_request.hpp"
#include "cli/device_job.hpp"
#include "cli/serial_number.hpp"

namespace cobaltine::cli {

class ProductionRun {
public:
    // Opens the log and the serial state. Throws Failure (file) for either, and
    // a usage Failure when the number's place is not on the chip.
    ProductionRun(const CliRequest& request, const DeviceTypeInfo& type);

    // Before any port is touched: the problem when the numbers of `boards` chips do not fit.
    std::optional<std::string> check_ahead(int boards) const;

    // verify_after: a chip written is compared with its image once more (a socket's chip).
    JobResult run_chip(PortTarget& target, const DeviceJob& job, ProgressBoard& board, std::size_t slot,
                       bool verify_after = false);

    // For the summary of a run chip after chip.
    struct Tally {
        int passed = 0;
        int failed = 0;
        std::vector<std::uint64_t> serials;  // in the order given
    };
    Tally tally() const;
    // A serial number that did not fit, or a log that could not be written: the run is over.
    bool ended() const;

private:
    std::uint64_t take_serial();
    void verify_written(PortTarget& target, const DeviceJob& written, ProgressBoard& board, std::size_t slot,
                        JobResult& result) const;

    const CliRequest& request_;
    const DeviceTypeInfo& type_;
    std::unique_ptr<ChipLog> log_;
    std::unique_ptr<SerialCounter> serials_;
    mutable std::mutex mutex_;
    Tally tally_;
    bool ended_ = false;
};

}  // namespace cobaltine::cli
