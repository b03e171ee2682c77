#include "cli/chip_detection.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "cli/detection_reasoning.hpp"
#include "wire/box_commands.hpp"

namespace cobaltine::cli {

namespace {

constexpr int idle_bus = 0xFF;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string names(const std::vector<DeviceType>& types) {
    std::string out;
    for (const DeviceType t : types) out += (out.empty() ? "" : ", ") + std::string(device_type_info(t).name);
    return out.empty() ? "none" : out;
}

// The probes of the reading steps.
const int word_offsets[] = {0x0012, 0x0345, 0x0ABC};

std::vector<ProbeAt> two_byte_reads() {
    std::vector<ProbeAt> out;
    for (const int o : word_offsets)
        for (const int step : {0, 0x1000, 0x2000, 0x4000, 0x8000}) out.push_back({0, true, o + step});
    return out;
}

std::vector<ProbeAt> one_byte_reads() {
    // The low bytes wrap a 24C00 (16) and a 24C01 (128); the others are the high bytes of the
    // two-byte reads, which a one-byte part takes as its word address.
    std::set<int> words{0x00, 0x01, 0x0F, 0x10, 0x11, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0xFF};
    for (const ProbeAt& p : two_byte_reads()) {
        words.insert(p.address >> 8);
        words.insert(p.address & 0xFF);
    }
    std::vector<ProbeAt> out;
    for (int block = 0; block < 8; ++block)
        for (const int w : words) out.push_back({block, false, w});
    return out;
}

std::vector<ProbeAt> wide_reads() {
    std::vector<ProbeAt> out;
    for (int block = 1; block < 4; ++block)
        for (const int o : word_offsets) {
            out.push_back({block, true, o});
            out.push_back({block, true, o + 0x8000});
        }
    return out;
}

// A write test: P is written (and written back), Q is where it may alias. A check only asks
// whether writes take at all (the WP pin).
struct WriteTest {
    ProbeAt p;
    ProbeAt q;
    bool check = false;
};

std::vector<WriteTest> write_tests() {
    std::vector<WriteTest> out{{{0, false, 0x00}, {0, false, 0x00}, true},
                               {{0, false, 0x00}, {0, true, 0x0000}},  // one address byte or two
                               {{0, true, 0x0000}, {0, true, 0x0000}, true}};
    for (const int a : {0x10, 0x80}) out.push_back({{0, false, a}, {0, false, 0x00}});
    for (int block = 1; block < 8; ++block) out.push_back({{block, false, 0x00}, {0, false, 0x00}});
    for (const int a : {0x1000, 0x2000, 0x4000, 0x8000}) out.push_back({{0, true, a}, {0, true, 0x0000}});
    for (int block = 1; block < 4; ++block) out.push_back({{block, true, 0x0000}, {0, true, 0x0000}});
    return out;
}

// A two-byte write lands on a one-byte part as a page write of two bytes: only where no
// one-byte type that takes writes is left.
bool safe(const WriteTest& t, const std::vector<Hypothesis>& hs) {
    if (!t.p.two_byte) return true;
    return std::none_of(hs.begin(), hs.end(), [](const Hypothesis& h) { return !h.write_protected() && h.one_byte(); });
}

// Whether the test can part the candidates: their types land P and Q differently; a check,
// whether a write-protected candidate is left that it reaches.
bool parts(const WriteTest& t, const std::vector<Hypothesis>& hs) {
    if (t.check)
        return std::any_of(hs.begin(), hs.end(), [&t](const Hypothesis& h) {
            return h.write_protected() && land(h, t.p).kind == Landing::on_cell;
        });
    std::set<std::pair<int, bool>> seen;
    std::set<DeviceType> types;
    for (const Hypothesis& h : hs) {
        if (h.write_protected()) continue;
        const Landing lp = land(h, t.p);
        const Landing lq = land(h, t.q);
        // A write and a read that both land nowhere known tell nothing of this type.
        if (lp.kind == Landing::unknown && lq.kind == Landing::unknown) continue;
        seen.insert({static_cast<int>(lp.kind) * 3 + static_cast<int>(lq.kind), lp == lq});
        types.insert(h.type);
    }
    return seen.size() > 1 && types.size() > 1;
}

class Detector {
public:
    Detector(ChipProbe& probe, Detection& result) : probe_(probe), result_(result), hs_(every_hypothesis()) {}

    // false when the box fell silent.
    bool read_all(const std::vector<ProbeAt>& probes) {
        for (const ProbeAt& at : probes) {
            read(at);
            if (silent_) return false;
        }
        return true;
    }
    // The byte read; nullopt when the box fell silent, or no byte came.
    std::optional<int> read(const ProbeAt& at) { return take(at, false, 0, probe_.read(at)); }
    std::optional<int> write(const ProbeAt& at, int value) { return take(at, true, value, probe_.write(at, value)); }
    bool silent() const { return silent_; }
    void step(std::string what) {
        std::erase_if(hs_, [this](const Hypothesis& h) { return !consistent(h, observations_); });
        result_.steps.push_back({std::move(what), types_of(hs_), {}});
    }
    const std::vector<Hypothesis>& hypotheses() const { return hs_; }
    // The hypotheses the probes can tell apart: without two address bytes, those with one.
    std::vector<Hypothesis> told() const {
        std::vector<Hypothesis> out = hs_;
        if (!two_bytes_sent()) std::erase_if(out, [](const Hypothesis& h) { return !h.one_byte(); });
        return out;
    }
    bool two_bytes_sent() const { return result_.two_bytes_not_sent.empty(); }
    // Whether every probe of the test can be sent.
    bool sends(const WriteTest& t) const { return two_bytes_sent() || (!t.p.two_byte && !t.q.two_byte); }
    const std::vector<Observation>& observations() const { return observations_; }

private:
    std::optional<int> take(const ProbeAt& at, bool write, int value, const ProbeAnswer& answer) {
        if (answer.kind == ProbeAnswer::Kind::silent) silent_ = true;
        if (answer.kind == ProbeAnswer::Kind::not_sent && at.two_byte && two_bytes_sent())
            result_.two_bytes_not_sent = answer.why_not_sent.empty() ? "two address bytes cannot be sent here"
                                                                     : std::string(answer.why_not_sent);
        if (answer.kind != ProbeAnswer::Kind::answered) return std::nullopt;
        observations_.push_back({at, write, value, answer.byte, answer.selected});
        return answer.byte;
    }

    ChipProbe& probe_;
    Detection& result_;
    std::vector<Hypothesis> hs_;
    std::vector<Observation> observations_;
    bool silent_ = false;
};

std::string answering_selects(const std::vector<Observation>& observations) {
    std::string out;
    for (int block = 0; block < 8; ++block) {
        const bool data = std::any_of(observations.begin(), observations.end(), [block](const Observation& o) {
            return !o.write && !o.at.two_byte && o.at.block == block && o.byte && *o.byte != idle_bus;
        });
        if (data)
            out += (out.empty() ? "" : " ") + hex(static_cast<unsigned>(wire::select_base | (block << 1)), 2) + "h";
    }
    return out.empty() ? "none reads other than FFh" : out + " read other than FFh";
}

}  // namespace

std::string probe_text(const ProbeAt& at) {
    const unsigned chip_address = at.two_byte
                                      ? (static_cast<unsigned>(at.block) << 16) | static_cast<unsigned>(at.address)
                                      : (static_cast<unsigned>(at.block) << 8) | static_cast<unsigned>(at.address);
    return hex(chip_address, 4) + "h (select " + hex(static_cast<unsigned>(wire::select_base | (at.block << 1)), 2) +
           "h, " + (at.two_byte ? "two address bytes)" : "one address byte)");
}

namespace {

// The reading steps, each with what it saw; false when the box fell silent.
bool read_steps(Detector& d) {
    if (!d.read_all(one_byte_reads())) return false;
    d.step("selects A0h to AEh, one address byte: " + answering_selects(d.observations()));
    if (!d.read_all(two_byte_reads())) return false;
    d.step(d.two_bytes_sent()
               ? "two address bytes, reads 4K, 8K, 16K and 32K apart compared with each other and the one-byte reads"
               : "two address bytes: not sent");
    if (!d.read_all(wide_reads())) return false;
    d.step(std::string("selects A2h to A6h with two address bytes (the blocks past 64 KB)") +
           (d.two_bytes_sent() ? "" : ": not sent"));
    return true;
}

// One write test: the byte at p changed and read at q where it may alias, then put back.
// false when the box fell silent.
bool write_step(Detector& d, const WriteTest& t, Detection& result,
                const std::function<void(const std::string&)>& announce, const std::function<bool()>& interrupted) {
    const std::optional<int> vp = d.read(t.p);
    const std::optional<int> vq = d.read(t.q);
    if (d.silent()) return false;
    if (!vp || !vq) return true;  // no byte to write back: leave it
    int w = 0x5A;
    while (w == *vp || w == *vq) w = (w + 0x33) & 0xFF;
    if (announce)
        announce("writing " + hex(static_cast<unsigned>(w), 2) + "h at " + probe_text(t.p) + ", then its old byte " +
                 hex(static_cast<unsigned>(*vp), 2) + "h again");
    d.write(t.p, w);
    d.read(t.q);
    // Ctrl+C now is taken after the old byte is back.
    if (interrupted && interrupted()) result.interrupted = true;
    d.write(t.p, *vp);
    if (d.read(t.p) != vp || d.read(t.q) != vq) result.restored = false;
    if (d.silent()) return false;
    d.step("wrote " + probe_text(t.p) + ", read " + probe_text(t.q) + ", wrote the old byte back");
    return true;
}

void write_steps(Detector& d, Detection& result, const std::function<void(const std::string&)>& announce,
                 const std::function<bool()>& interrupted) {
    result.write_test_done = true;
    for (const WriteTest& t : write_tests()) {
        if (types_of(d.told()).size() <= 1) break;
        if (result.interrupted || (interrupted && interrupted())) {
            result.interrupted = true;
            break;
        }
        if (!d.sends(t) || !safe(t, d.hypotheses()) || !parts(t, d.told())) continue;
        if (!write_step(d, t, result, announce, interrupted)) {
            result.box_silent = true;
            break;
        }
    }
}

// Why the writes left the candidates: where the types with two address bytes could not be
// told, a chip of one of those takes none of the one-byte writes, as a WP pin held high would.
std::string writes_left_them(const Detector& d, const Detection& result) {
    if (result.untold.empty()) return "the writes did not tell them apart (write-protected? (check the WP pin))";
    const std::vector<Hypothesis> told = d.told();
    if (std::all_of(told.begin(), told.end(), [](const Hypothesis& h) { return h.write_protected(); }))
        return "the writes did not take: write-protected? (check the WP pin), or a type with two address bytes";
    return "the writes did not tell them apart";
}

// How to tell the candidates left apart.
std::string advice_for(const Detector& d, const Detection& result) {
    std::string advice;
    if (!result.untold.empty())
        advice = result.two_bytes_not_sent + ": it can neither tell the types with two address bytes nor read or " +
                 "program them";
    if (result.candidates.size() < 2) return advice;
    const std::vector<WriteTest> tests = write_tests();
    const auto useful = std::find_if(tests.begin(), tests.end(), [&d](const WriteTest& t) {
        return !t.check && d.sends(t) && safe(t, d.hypotheses()) && parts(t, d.told());
    });
    advice += (advice.empty() ? "" : "; ") + std::string("reading cannot tell ") + names(result.candidates) +
              " apart (a blank chip, or contents that repeat, hide where the addresses wrap)";
    const std::vector<DeviceType> repeating = only_if_repeating(d.told(), d.observations());
    if (!repeating.empty())
        advice += "; " + names(repeating) + " only if their contents repeat where a " +
                  std::string(device_type_info(result.candidates.front()).name) + "'s addresses wrap";
    if (useful != tests.end() && !result.write_test_done)
        advice += "; cobaltine detect --write-test writes one byte at " + probe_text(useful->p) +
                  " and writes its old byte back";
    else if (result.write_test_done) advice += "; " + writes_left_them(d, result);
    return advice;
}

bool two_address_bytes(DeviceType type) { return device_type_info(type).addressing == AddressingClass::two_byte; }

// Without two address bytes only the types with one are told: the others left are untold, in
// every step and in the answer.
void set_untold_apart(Detection& result) {
    if (result.two_bytes_not_sent.empty()) return;
    const auto split = [](std::vector<DeviceType>& told, std::vector<DeviceType>& untold) {
        std::copy_if(told.begin(), told.end(), std::back_inserter(untold), two_address_bytes);
        std::erase_if(told, two_address_bytes);
    };
    for (DetectionStep& s : result.steps) split(s.remaining, s.untold);
    split(result.candidates, result.untold);
}

}  // namespace

Detection detect_chip(ChipProbe& probe, bool write_test, const std::function<void(const std::string&)>& announce,
                      const std::function<bool()>& interrupted) {
    Detection result;
    Detector d(probe, result);
    if (!read_steps(d)) {
        result.box_silent = true;
        return result;
    }
    if (write_test) write_steps(d, result, announce, interrupted);
    result.candidates = types_of(d.hypotheses());
    set_untold_apart(result);
    if (result.candidates.size() > 1 || !result.untold.empty()) result.advice = advice_for(d, result);
    return result;
}

}  // namespace cobaltine::cli
