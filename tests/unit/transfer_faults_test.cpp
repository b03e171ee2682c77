// The seeded random failures of a model adapter's transfers: faults=SEED:RATE as written,
// the share of transfers that fail, every kind among them, and the same seed the same run.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "sim/transfer_faults.hpp"

namespace cobaltine::sim {
namespace {

TEST(TransferFaults, TakesSeedColonRateOnly) {
    struct Case {
        const char* text;
        bool taken;
    };
    for (const Case& c :
         {Case{"7:0.01", true}, Case{"0:0", true}, Case{"12:1", true}, Case{"7:1e-4", true}, Case{"7", false},
          Case{":0.1", false}, Case{"7:", false}, Case{"x:0.1", false}, Case{"7:0.1x", false}, Case{"7:1.5", false},
          Case{"7:-0.1", false}, Case{"7:nan", false}, Case{"-1:0.1", false}}) {
        EXPECT_EQ(parse_transfer_fault_plan(c.text).has_value(), c.taken) << c.text;
    }
    const auto plan = parse_transfer_fault_plan("42:0.25");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->seed, 42u);
    EXPECT_DOUBLE_EQ(plan->rate, 0.25);
}

std::vector<std::optional<TransferFault>> run(TransferFaultPlan plan, int transfers) {
    TransferFaults faults(plan);
    std::vector<std::optional<TransferFault>> made;
    for (int i = 0; i < transfers; ++i) made.push_back(faults.next());
    return made;
}

TEST(TransferFaults, FailsTheRateOfTransfersWithEveryKindTheSameForASeed) {
    constexpr int transfers = 20000;
    const auto made = run({.seed = 3, .rate = 0.1}, transfers);
    std::map<TransferFault, int> kinds;
    int failed = 0;
    for (const auto& fault : made)
        if (fault) ++failed, ++kinds[*fault];
    EXPECT_NEAR(failed, transfers / 10, transfers / 100);
    for (const TransferFault kind : {TransferFault::io_error, TransferFault::stall, TransferFault::timeout,
                                     TransferFault::no_acknowledge, TransferFault::unplug})
        EXPECT_GT(kinds[kind], 0);
    // The unplug ends a run, so it comes less often than each of the others.
    EXPECT_LT(kinds[TransferFault::unplug], kinds[TransferFault::io_error]);
    EXPECT_EQ(run({.seed = 3, .rate = 0.1}, transfers), made);
    EXPECT_NE(run({.seed = 4, .rate = 0.1}, transfers), made);
    for (const auto& fault : run({.seed = 3, .rate = 0}, transfers)) EXPECT_FALSE(fault);
}

}  // namespace
}  // namespace cobaltine::sim
