#include "cli/chip_run.hpp"

#include <stdexcept>

#include "cli/exit_status.hpp"
#include "cli/failure_message.hpp"
#include "cli/job_report.hpp"
#include "cli/sha256.hpp"
#include "cli/subcommand.hpp"
#include "device/passes.hpp"
#include "services/failure.hpp"

namespace cobaltine::cli {

namespace {

int retries_of(const TransportReport& transport) {
    int retries = 0;
    for (const Retried& r : transport.retried) retries += r.retries;
    return retries;
}

}  // namespace

ProductionRun::ProductionRun(const CliRequest& request, const DeviceTypeInfo& type) : request_(request), type_(type) {
    const ProductionOptions& options = request.production;
    if (options.serial) {
        const auto end = static_cast<std::uint64_t>(options.serial->address) + options.serial->length - 1;
        if (end > static_cast<std::uint64_t>(type.end_address))
            fail_usage("--serial: " + std::to_string(options.serial->length) + " bytes at " +
                       std::to_string(options.serial->address) + " go past the " + std::string(type.name) + "'s end");
        serials_ = std::make_unique<SerialCounter>(*options.serial, options.serial_file);
    }
    if (!options.log_file.empty()) log_ = std::make_unique<ChipLog>(options.log_file);
}

std::optional<std::string> ProductionRun::check_ahead(int boards) const {
    if (!serials_ || serials_->fits_ahead(boards - 1)) return std::nullopt;
    return "serial number " + std::to_string(serials_->next()) + (boards > 1 ? " and those after it" : "") +
           " do not fit in " + std::to_string(serials_->field().length) + " bytes (" +
           (boards > 1 ? std::to_string(boards) + " boards)" : std::string("one board)"));
}

JobResult ProductionRun::run_chip(PortTarget& target, const DeviceJob& job, ProgressBoard& board, std::size_t slot,
                                  bool verify_after) {
    std::string image = job.image && !job.image->empty() ? *job.image
                                                         : std::string(static_cast<std::size_t>(type_.end_address) + 1,
                                                                       static_cast<char>(erased_byte));
    std::optional<std::uint64_t> serial;
    DeviceJob chip = job;
    chip.image = &image;
    // Taken once the box has answered, before the first write: the number is used up from then.
    chip.before_pass = [&] {
        if (!serials_) return;
        serial = take_serial();
        const SerialField& field = serials_->field();
        image.replace(field.address, field.length, *serial_bytes(field, *serial));
    };
    const Instant start = target.clock().now();
    JobResult result = run_device_job(target, chip, board, slot);
    if (verify_after && result.status == exit_done && job.command != Subcommand::verify)
        verify_written(target, chip, board, slot, result);
    const double seconds = std::chrono::duration<double>(target.clock().now() - start).count();
    const bool passed = result.status == exit_done;
    const std::lock_guard lock(mutex_);
    if (serial) tally_.serials.push_back(*serial);
    ++(passed ? tally_.passed : tally_.failed);
    if (!log_) return result;
    try {
        log_->append({.time = log_time_now(),
                      .port = result.port,
                      .command = std::string(row_of(job.command).name),
                      .type = std::string(type_.name),
                      .sha256 = sha256_hex(image),
                      .serial = serial,
                      .passed = passed,
                      .message = summary(request_, result),
                      .seconds = seconds,
                      .retries = retries_of(result.transport),
                      .pages_written = result.pages.written,
                      .pages_skipped = result.pages.held});
    } catch (const Failure& f) {
        ended_ = true;
        result.status = std::max(result.status, static_cast<int>(exit_status_for(f.kind())));
        result.problem = failure_message(f);
    }
    return result;
}

// A number that does not fit, or a state file that cannot be written, ends the run.
std::uint64_t ProductionRun::take_serial() {
    try {
        return serials_->take();
    } catch (const Failure&) {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        throw;
    }
}

void ProductionRun::verify_written(PortTarget& target, const DeviceJob& written, ProgressBoard& board, std::size_t slot,
                                   JobResult& result) const {
    DeviceJob check = written;
    check.command = Subcommand::verify;
    check.before_pass = {};
    const JobResult verified = run_device_job(target, check, board, slot);
    if (verified.status == exit_done) return;
    CliRequest as_verify = request_;
    as_verify.command = Subcommand::verify;
    result.status = verified.status;
    result.problem = "verify: " + summary(as_verify, verified);
}

ProductionRun::Tally ProductionRun::tally() const {
    const std::lock_guard lock(mutex_);
    return tally_;
}

bool ProductionRun::ended() const {
    const std::lock_guard lock(mutex_);
    return ended_;
}

}  // namespace cobaltine::cli
