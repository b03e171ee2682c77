#pragma once
// Transfers of a model adapter that fail at random, seeded, so that a run can be shaken as a
// real adapter shakes it: an I/O error, a time-out, a missing acknowledge where the chip would
// have given one, or an unplug. Each adapter's model reports the kind as its real adapter does.
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

namespace cobaltine::sim {

enum class TransferFault {
    io_error,        // i2c-dev: EIO; CH341A: LIBUSB_ERROR_IO
    stall,           // CH341A only: LIBUSB_ERROR_PIPE (an i2c-dev adapter reports it as EIO)
    timeout,         // i2c-dev: ETIMEDOUT, after the transfer went out; CH341A: LIBUSB_ERROR_TIMEOUT
    no_acknowledge,  // the chip did not hear its select: i2c-dev ENXIO; CH341A: the reply's ack bit
    unplug,          // the adapter goes away for good: ENODEV; LIBUSB_ERROR_NO_DEVICE
};

// "faults=SEED:RATE": RATE is the share of transfers that fail, 0 to 1.
struct TransferFaultPlan {
    std::uint64_t seed = 1;
    double rate = 0;
};
inline constexpr std::string_view transfer_faults_option = "faults";
// nullopt when the text is not SEED:RATE with RATE in 0..1.
std::optional<TransferFaultPlan> parse_transfer_fault_plan(std::string_view text);

class TransferFaults {
public:
    explicit TransferFaults(const TransferFaultPlan& plan) : random_(plan.seed), rate_(plan.rate) {}
    // The fault of the transfer that begins now, if any. An unplug is rarer than the others:
    // every transfer after it fails, so it ends the run at once.
    std::optional<TransferFault> next();

private:
    std::mt19937_64 random_;
    double rate_;
};

}  // namespace cobaltine::sim
