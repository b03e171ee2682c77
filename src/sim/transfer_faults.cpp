#include "sim/transfer_faults.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace cobaltine::sim {

std::optional<TransferFaultPlan> parse_transfer_fault_plan(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    TransferFaultPlan plan;
    const std::string_view seed = text.substr(0, colon);
    const auto [end, error] = std::from_chars(seed.data(), seed.data() + seed.size(), plan.seed);
    if (error != std::errc{} || end != seed.data() + seed.size() || seed.empty()) return std::nullopt;
    const std::string rate(text.substr(colon + 1));
    std::size_t used = 0;
    try {
        plan.rate = std::stod(rate, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != rate.size() || !std::isfinite(plan.rate) || plan.rate < 0 || plan.rate > 1) return std::nullopt;
    return plan;
}

std::optional<TransferFault> TransferFaults::next() {
    if (rate_ <= 0 || std::uniform_real_distribution<double>(0, 1)(random_) >= rate_) return std::nullopt;
    // Weights: each kind 3, the unplug 1.
    constexpr TransferFault kinds[] = {TransferFault::io_error, TransferFault::stall, TransferFault::timeout,
                                       TransferFault::no_acknowledge};
    constexpr int unplug_weight = 1;
    constexpr int kind_weight = 3;
    const int roll = std::uniform_int_distribution<int>(0, kind_weight * 4 + unplug_weight - 1)(random_);
    if (roll >= kind_weight * 4) return TransferFault::unplug;
    return kinds[roll / kind_weight];
}

}  // namespace cobaltine::sim
