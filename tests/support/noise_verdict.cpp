#include "support/noise_verdict.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

namespace cobaltine::testing {

namespace {

constexpr char erased = static_cast<char>(0xFF);

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", digits, value);
    return text;
}

// "3 of 256 bytes differ, the first at 0010h (reads 20h, is 80h)"
std::optional<std::string> difference(const std::string& got, const std::string& truth) {
    if (got == truth) return std::nullopt;
    if (got.size() != truth.size())
        return std::to_string(got.size()) + " bytes where the chip has " + std::to_string(truth.size());
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != truth[i] && count++ == 0) first = i;
    return std::to_string(count) + " of " + std::to_string(truth.size()) + " bytes differ, the first at " +
           hex(static_cast<unsigned>(first), 4) + " (" + hex(static_cast<unsigned char>(got[first]), 2) + " for " +
           hex(static_cast<unsigned char>(truth[first]), 2) + ")";
}

const nlohmann::json* port_report(const nlohmann::json& report) {
    if (!report.is_object() || !report.contains("ports") || report["ports"].empty()) return nullptr;
    return &report["ports"][0];
}

Verdict judge_verify(const PassEvidence& e, const nlohmann::json* port) {
    std::set<std::size_t> truth;
    for (std::size_t i = 0; i < e.chip_before.size() && i < e.image.size(); ++i)
        if (e.chip_before[i] != e.image[i]) truth.insert(i);
    if (e.status == 0)
        return truth.empty() ? Verdict{NoiseOutcome::right, "no difference"}
                             : Verdict{NoiseOutcome::wrong_data, "exit 0, but " + std::to_string(truth.size()) +
                                                                     " addresses differ, the first " +
                                                                     hex(static_cast<unsigned>(*truth.begin()), 4)};
    if (e.status != 1 || !port || !port->contains("difference_list"))
        return {NoiseOutcome::failed_plainly, "exit " + std::to_string(e.status)};
    std::set<std::size_t> reported;
    bool unanswered = false;
    for (const nlohmann::json& d : (*port)["difference_list"]) {
        const auto address = d["address"].get<std::size_t>();
        if (d["read"].is_null()) {
            unanswered = true;
            continue;
        }
        const auto read = static_cast<char>(d["read"].get<int>());
        const auto expected = static_cast<char>(d["expected"].get<int>());
        if (address >= e.chip_before.size() || read != e.chip_before[address] || expected != e.image[address])
            return {NoiseOutcome::wrong_data, "a false difference at " + hex(static_cast<unsigned>(address), 4) +
                                                  ": read " + hex(static_cast<unsigned char>(read), 2)};
        reported.insert(address);
    }
    if (unanswered) return {NoiseOutcome::failed_plainly, "differences with no answer"};
    // A pass that failed midway (a problem, and fewer addresses done than the image) owes only
    // the differences before where it stopped.
    const auto done = port->value("addresses_done", e.image.size());
    const bool failed_midway = port->contains("problem") && (*port)["problem"].is_string() && done < e.image.size();
    if (failed_midway) {
        std::erase_if(truth, [done](std::size_t address) { return address >= done; });
        if (reported == truth)
            return {NoiseOutcome::failed_plainly, "failed at " + hex(static_cast<unsigned>(done), 4) + ", the " +
                                                      std::to_string(truth.size()) + " differences before it right"};
    }
    if (reported != truth)
        return {NoiseOutcome::wrong_data,
                std::to_string(reported.size()) + " differences reported of " + std::to_string(truth.size())};
    return {NoiseOutcome::right, std::to_string(truth.size()) + " differences, every one right"};
}

Verdict judge_blank(const PassEvidence& e, const nlohmann::json* port) {
    const std::size_t first = e.chip_before.find_first_not_of(erased);
    if (e.status == 0)
        return first == std::string::npos
                   ? Verdict{NoiseOutcome::right, "blank"}
                   : Verdict{NoiseOutcome::wrong_data,
                             "said blank, but " + hex(static_cast<unsigned>(first), 4) + " is not"};
    if (e.status != 1 || !port || !(*port).contains("first_not_blank") || (*port)["first_not_blank"].is_null())
        return {NoiseOutcome::failed_plainly, "exit " + std::to_string(e.status)};
    const auto address = (*port)["first_not_blank"].get<std::size_t>();
    const nlohmann::json& answer = (*port)["answer"];
    if (answer.is_null())
        return {NoiseOutcome::failed_plainly, "no answer at " + hex(static_cast<unsigned>(address), 4)};
    if (address != first || static_cast<char>(answer.get<int>()) != e.chip_before[address])
        return {NoiseOutcome::wrong_data,
                "said " + hex(static_cast<unsigned>(address), 4) + " reads " + hex(answer.get<unsigned>(), 2) +
                    ", the first not blank is " +
                    (first == std::string::npos ? "none" : hex(static_cast<unsigned>(first), 4))};
    return {NoiseOutcome::right, "not blank at the right address"};
}

}  // namespace

std::string_view outcome_name(NoiseOutcome outcome) {
    switch (outcome) {
    case NoiseOutcome::right: return "right";
    case NoiseOutcome::failed_plainly: return "failed plainly";
    case NoiseOutcome::wrong_data: return "wrong data";
    case NoiseOutcome::hang: return "hang";
    case NoiseOutcome::crash: return "crash";
    }
    return "?";
}

std::string_view command_name(PassCommand command) {
    switch (command) {
    case PassCommand::read: return "read";
    case PassCommand::program: return "program";
    case PassCommand::verify: return "verify";
    case PassCommand::erase: return "erase";
    case PassCommand::blank: return "blank";
    }
    return "?";
}

bool is_read_only(PassCommand command) { return command != PassCommand::program && command != PassCommand::erase; }

Verdict judge(const PassEvidence& e) {
    if (e.hung) return {NoiseOutcome::hang, "past the deadline"};
    if (e.status > 128) return {NoiseOutcome::crash, "signal " + std::to_string(e.status - 128)};
    if (is_read_only(e.command))
        if (const auto changed = difference(e.chip_after, e.chip_before))
            return {NoiseOutcome::wrong_data, "a read-only pass changed the chip: " + *changed};
    const nlohmann::json report = nlohmann::json::parse(e.out, nullptr, false);
    const nlohmann::json* port = port_report(report);
    switch (e.command) {
    case PassCommand::read:
        if (e.written) {
            if (const auto wrong = difference(*e.written, e.chip_before))
                return {NoiseOutcome::wrong_data, "exit " + std::to_string(e.status) + ", the file: " + *wrong};
            if (e.status == 0) return {NoiseOutcome::right, "the file is the chip"};
        }
        return e.status == 0 ? Verdict{NoiseOutcome::wrong_data, "exit 0 without a file"}
                             : Verdict{NoiseOutcome::failed_plainly, "exit " + std::to_string(e.status)};
    case PassCommand::program:
    case PassCommand::erase: {
        const std::string wanted =
            e.command == PassCommand::erase ? std::string(e.chip_before.size(), erased) : e.image;
        if (e.status != 0) return {NoiseOutcome::failed_plainly, "exit " + std::to_string(e.status)};
        if (const auto wrong = difference(e.chip_after, wanted))
            return {NoiseOutcome::wrong_data, "exit 0, the chip: " + *wrong};
        return {NoiseOutcome::right, "the chip holds what was written"};
    }
    case PassCommand::verify: return judge_verify(e, port);
    case PassCommand::blank: return judge_blank(e, port);
    }
    return {NoiseOutcome::crash, "?"};
}

}  // namespace cobaltine::testing
