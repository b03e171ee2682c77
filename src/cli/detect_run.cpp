#include "cli/detect_run.hpp"

#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "cli/box_chip_probe.hpp"
#include "cli/bus_chip_probe.hpp"
#include "cli/chip_detection.hpp"
#include "cli/exit_status.hpp"
#include "cli/failure_message.hpp"
#include "services/failure.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::cli {

namespace {

std::string names(const std::vector<DeviceType>& types) {
    std::string out;
    for (const DeviceType t : types) out += (out.empty() ? "" : ", ") + std::string(device_type_info(t).name);
    return out.empty() ? "none" : out;
}

// The types told, and the types with two address bytes where they could not be told.
std::string left_text(const std::vector<DeviceType>& told, const std::vector<DeviceType>& untold) {
    if (untold.empty()) return names(told);
    return told.empty() ? "a type with two address bytes" : names(told) + ", or a type with two address bytes";
}

nlohmann::ordered_json names_json(const std::vector<DeviceType>& types) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DeviceType t : types) list.push_back(std::string(device_type_info(t).name));
    return list;
}

nlohmann::ordered_json report_json(const std::string& port, int status, const std::string& problem, bool one,
                                   const Detection& d) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const DetectionStep& s : d.steps) {
        steps.push_back({{"step", s.what}, {"remaining", names_json(s.remaining)}});
        if (!s.untold.empty()) steps.back()["untold"] = names_json(s.untold);
    }
    nlohmann::ordered_json object = {
        {"command", "detect"},
        {"port", port},
        {"status", status},
        {"type", one ? nlohmann::ordered_json(std::string(device_type_info(d.candidates[0]).name)) : nullptr},
        {"candidates", names_json(d.candidates)},
        {"steps", steps},
        {"write_test", d.write_test_done},
        {"restored", d.restored},
        {"advice", d.advice.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(d.advice)}};
    if (!d.untold.empty()) object["untold"] = names_json(d.untold);
    if (!problem.empty()) object["problem"] = problem;
    return object;
}

int report(const CliRequest& request, const std::string& port, int status, const std::string& problem,
           const Detection& d, CliContext& context) {
    const bool one = problem.empty() && d.candidates.size() == 1 && d.untold.empty();
    if (request.json) context.out << report_json(port, status, problem, one, d).dump(2) << "\n";
    if (!problem.empty()) {
        context.err << "cobaltine: " << port << ": " << problem << "\n";
        return status;
    }
    if (!d.restored)
        context.err << "cobaltine: " << port << ": a byte the write test wrote does not read back as it was\n";
    if (d.interrupted)
        context.err << "cobaltine: " << port << ": interrupted; the byte written last was written back first\n";
    if (request.json) return status;
    for (const DetectionStep& s : d.steps)
        context.out << "  " << s.what << "; left: " << left_text(s.remaining, s.untold) << "\n";
    if (one) {
        context.out << port << ": " << device_type_info(d.candidates[0]).name << "\n";
    } else {
        context.out << port << ": " << (d.candidates.size() > 1 || d.untold.empty() ? "one of " : "")
                    << left_text(d.candidates, d.untold) << "\n";
        if (!d.advice.empty()) context.out << "  " << d.advice << "\n";
    }
    return status;
}

}  // namespace

int run_detect(const CliRequest& request, PortTarget& target, CliContext& context) {
    Detection detection;
    std::string problem;
    int status = exit_done;
    try {
        target.open_link();
        target.send(wire::cmd_hardware);
        if (target.receive() == no_answer) {
            status = exit_status_for(FailureKind::timeout);
            problem = "no box answered";
        } else {
            // A direct adapter's bus sees each select's acknowledge; a box answers FFh for both.
            BoxChipProbe box_probe(target);
            Target resolved = target.resolved();
            std::optional<BusChipProbe> bus_probe;
            if (auto* bus = std::get_if<BusLine>(&resolved)) bus_probe.emplace(bus->adapter);
            ChipProbe& probe = bus_probe ? static_cast<ChipProbe&>(*bus_probe) : box_probe;
            detection = detect_chip(
                probe, request.write_test,
                [&](const std::string& text) { context.err << "cobaltine: " << target.port() << ": " << text << "\n"; },
                context.interrupted);
            if (detection.box_silent) {
                status = exit_status_for(FailureKind::timeout);
                problem = "the box stopped answering";
            } else if (detection.interrupted) {
                status = exit_interrupted;
            } else if (detection.candidates.size() != 1 || !detection.untold.empty()) {
                status = exit_device_failed;
            }
        }
    } catch (const Failure& f) {
        status = exit_status_for(f.kind());
        problem = failure_message(f);
    }
    target.close();
    return report(request, target.port(), status, problem, detection, context);
}

}  // namespace cobaltine::cli
