#include "cli/port_survey.hpp"

#include <sys/stat.h>

#include "app/fast_link_offer.hpp"
#include "app/link_basics.hpp"
#include "app/startup.hpp"
#include "cli/failure_message.hpp"
#include "cli/printable.hpp"
#include "services/failure.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::cli {

namespace {

bool is_sim(const std::string& mapping) { return mapping.starts_with("sim:"); }

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

PortFinding survey_port(PortTarget& target) {
    PortFinding f;
    f.port = target.port();
    f.mapping = target.mapping();
    if (f.mapping.empty()) return f;
    const PortProbe probe = target.probe();
    if (probe == PortProbe::not_a_port || probe == PortProbe::no_controller) {
        f.found = !is_sim(f.mapping) && !exists(f.mapping) ? Found::missing_device : Found::no_controller;
        return f;
    }
    try {
        // A port another program holds probes as a controller without a box; only the open
        // tells the two apart.
        target.open_link();
        if (probe == PortProbe::no_box) {
            f.found = Found::no_box;
            target.close();
            return f;
        }
        f.firmware = printable(QueryFirmware(target.link(), target.clock()));
        // A box may have nothing to say to "F"; "N" is answered by every box, with the
        // hello by one that speaks the fast link.
        target.send(wire::cmd_hardware);
        const int answer = target.receive();
        FastLinkOffer offer;
        NoteHardwareAnswer(offer, answer);
        f.fast_link = offer.box_speaks;
        f.found = answer == no_answer && f.firmware.empty() ? Found::no_answer
                  : target.direct_adapter()                 ? Found::direct_adapter
                                                            : Found::box;
    } catch (const Failure& failure) {
        f.detail = failure_message(failure);
        switch (failure.kind()) {
        case FailureKind::in_use: f.found = Found::in_use; break;
        case FailureKind::timeout: f.found = Found::no_box; break;
        default: f.found = Found::no_controller; break;
        }
    }
    target.close();
    return f;
}

std::string found_name(Found found) {
    switch (found) {
    case Found::unmapped: return "unmapped";
    case Found::missing_device: return "missing_device";
    case Found::no_controller: return "no_controller";
    case Found::no_box: return "no_box";
    case Found::in_use: return "in_use";
    case Found::no_answer: return "no_answer";
    case Found::box: return "box";
    case Found::direct_adapter: return "direct_adapter";
    }
    return "unmapped";
}

std::string finding_text(const PortFinding& f) {
    switch (f.found) {
    case Found::unmapped: return "leads nowhere";
    case Found::missing_device: return "missing device " + f.mapping;
    case Found::no_controller: return f.detail.empty() ? "no serial controller" : "no serial controller: " + f.detail;
    case Found::no_box: return "a controller without a box (no CTS/DSR)";
    case Found::in_use: return f.detail;  // says "in use by another program" itself
    case Found::no_answer: return "a controller, but no box answers";
    case Found::box:
        return "box, firmware \"" + f.firmware + "\", " +
               (f.fast_link ? "speaks the fast link" : "plain commands only");
    case Found::direct_adapter: return "a direct adapter, \"" + f.firmware + "\"";
    }
    return {};
}

}  // namespace cobaltine::cli
