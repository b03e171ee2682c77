// The command line's report of one port: how the link carried the pass follows what the pass
// found, in the text and in the JSON, from results filled by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/device_types.hpp"
#include "cli/exit_status.hpp"
#include "cli/job_report.hpp"

namespace cobaltine::cli {
namespace {

CliRequest request_for(Subcommand command) {
    CliRequest request;
    request.command = command;
    request.file = "x.bin";
    return request;
}

JobResult done_on_link(TransportReport transport) {
    JobResult r;
    r.port = "COM1";
    r.total = 256;
    r.addresses_done = 256;
    r.link = "fell back to plain";
    r.transport = std::move(transport);
    return r;
}

TEST(JobReport, TheTextSaysWhereThePlainCommandsTookOverAndWhatNeededRetries) {
    struct Case {
        const char* name;
        Subcommand command;
        TransportReport transport;
        const char* text;
    };
    const Case cases[] = {
        {"nothing to tell", Subcommand::read, {}, "done"},
        {"a fallback",
         Subcommand::program,
         {.plain_from = 0x100, .retried = {}, .slowed_from = {}},
         "done, over the plain commands from 0100h on (the fast link failed)"},
        {"one address retried",
         Subcommand::read,
         {.plain_from = {}, .retried = {{0x20, 2}}, .slowed_from = {}},
         "done; 0020h needed 2 retries"},
        {"one retry",
         Subcommand::erase,
         {.plain_from = {}, .retried = {{0x7, 1}, {0x31, 3}}, .slowed_from = {}},
         "done; 0007h needed 1 retry, 0031h needed 3 retries"},
        {"both",
         Subcommand::verify,
         {.plain_from = 0x40, .retried = {{0x41, 1}}, .slowed_from = {}},
         "done, no difference, over the plain commands from 0040h on (the fast link failed); 0041h needed 1 retry"},
        {"bus transfers tried again",
         Subcommand::read,
         {.plain_from = {}, .retried = {}, .slowed_from = {}, .transfers_retried = 2},
         "done, 2 bus transfers retried after an adapter error"},
        {"slowed down",
         Subcommand::read,
         {.plain_from = {}, .retried = {{0x230, 1}}, .slowed_from = 0x200},
         "done, at 100 kHz from 0200h on (two reads at 750 kHz differed); 0230h needed 1 retry"},
        {"many",
         Subcommand::blank,
         {.plain_from = {}, .retried = {{1, 2}, {2, 1}, {3, 1}, {9, 1}}, .slowed_from = {}},
         "blank; 4 addresses needed retries, the first 0001h (2 retries)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(request_for(c.command), done_on_link(c.transport)), c.text);
    }
}

TEST(JobReport, TheJsonCarriesTheFallbackAndTheRetries) {
    const DeviceTypeInfo& type = device_type_info(DeviceType::c24c02);
    const JobResult r = done_on_link({.plain_from = 0x80, .retried = {{0x20, 2}, {0x90, 1}}, .slowed_from = {}});
    const nlohmann::json port =
        nlohmann::json::parse(results_json(request_for(Subcommand::read), type, {r}, exit_done).dump())["ports"][0];
    EXPECT_EQ(port["plain_from"], 0x80);
    EXPECT_EQ(port["retried"], nlohmann::json::parse(R"([{"address":32,"retries":2},{"address":144,"retries":1}])"));
    EXPECT_EQ(port["result"],
              "done, over the plain commands from 0080h on (the fast link failed); 0020h needed 2 "
              "retries, 0090h needed 1 retry");

    const nlohmann::json plain =
        nlohmann::json::parse(results_json(request_for(Subcommand::read), type, {done_on_link({})}, exit_done).dump());
    EXPECT_EQ(plain["ports"][0]["plain_from"], nullptr);
    EXPECT_EQ(plain["ports"][0]["retried"], nlohmann::json::array());
}

}  // namespace
}  // namespace cobaltine::cli
