#include "cli/chip_detection.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include "wire/box_commands.hpp"

namespace cobaltine::cli {

namespace {

constexpr int idle_bus = 0xFF;

// One way the chip could be: a type, whether it takes no notice of the select's pin bits,
// whether its WP pin is high (writes acknowledged, nothing changed).
struct Hypothesis {
    DeviceType type;
    bool pins_ignored;
    bool write_protected;
};

struct Shape {
    std::uint32_t size;
    bool two_byte;
    int block_bits;
};

Shape shape_of(DeviceType type) {
    const DeviceTypeInfo& info = device_type_info(type);
    const auto size = static_cast<std::uint32_t>(info.end_address + 1);
    const bool two_byte = info.addressing == AddressingClass::two_byte;
    const std::uint32_t unit = two_byte ? 65536u : 256u;
    int bits = 0;
    while ((unit << bits) < size) ++bits;
    return {size, two_byte, bits};
}

std::vector<Hypothesis> all_hypotheses() {
    std::vector<Hypothesis> out;
    for (const DeviceType type : device_types_by_size) {
        const Shape s = shape_of(type);
        // The 24C00 has no pins to compare; the 24C16 uses every bit for its blocks; makers
        // differ on the 24C01 to 24C08 only.
        std::vector<bool> ignored{false};
        if (type == DeviceType::c24c00) ignored = {true};
        else if (!s.two_byte && s.block_bits < 3) ignored = {false, true};
        for (const bool pins_ignored : ignored)
            for (const bool wp : {false, true}) out.push_back({type, pins_ignored, wp});
    }
    return out;
}

// Where a probe lands under a hypothesis: no chip acknowledges, a cell, or a cell that
// cannot be told (a one-byte address on a two-byte part: the low address byte is whatever
// the counter held).
struct Landing {
    enum Kind { none, on_cell, unknown } kind;
    std::uint32_t cell = 0;
    bool operator==(const Landing&) const = default;
};

Landing land(const Hypothesis& h, const ProbeAt& at) {
    const Shape s = shape_of(h.type);
    if (!h.pins_ignored && (at.block >> s.block_bits) != 0) return {Landing::none};
    const auto block = static_cast<std::uint32_t>(at.block) & ((1u << s.block_bits) - 1u);
    const auto address = static_cast<std::uint32_t>(at.address);
    const std::uint32_t mask = s.size - 1;
    if (!s.two_byte) {
        // Two address bytes: the first (high) is the word address; the second is a data byte
        // that the repeated START of the read drops.
        const std::uint32_t word = at.two_byte ? (address >> 8) & 0xFF : address & 0xFF;
        return {Landing::on_cell, ((block << 8) | word) & mask};
    }
    if (!at.two_byte) return {Landing::unknown};
    return {Landing::on_cell, ((block << 16) | address) & mask};
}

struct Event {
    ProbeAt at;
    bool write;
    int value;   // read: the answer; write: the byte written
    int answer;  // write: the byte read back
};

// The cells whose contents the answers so far have fixed.
class KnownCells {
public:
    // Whether the cell may hold value; from now on it does.
    bool agree(std::uint32_t cell, int value) {
        const auto [it, fresh] = known_.try_emplace(cell, value);
        return fresh || it->second == value;
    }
    void set(std::uint32_t cell, int value) { known_[cell] = value; }

private:
    std::map<std::uint32_t, int> known_;
};

bool read_fits(const Landing& l, const Event& e, KnownCells& known) {
    if (l.kind == Landing::none) return e.value == idle_bus;
    return l.kind != Landing::on_cell || known.agree(l.cell, e.value);
}

bool write_fits(const Hypothesis& h, const Landing& l, const Event& e, KnownCells& known) {
    if (l.kind == Landing::none) return e.answer == idle_bus;
    if (l.kind != Landing::on_cell) return true;  // a one-byte write to a two-byte part writes nothing
    if (h.write_protected) return known.agree(l.cell, e.answer);
    if (e.answer != e.value) return false;
    known.set(l.cell, e.value);
    return true;
}

// Whether some contents of the hypothesis's chip give every answer seen.
bool consistent(const Hypothesis& h, const std::vector<Event>& events) {
    KnownCells known;
    for (const Event& e : events) {
        const Landing l = land(h, e.at);
        if (!(e.write ? write_fits(h, l, e, known) : read_fits(l, e, known))) return false;
    }
    return true;
}

std::vector<DeviceType> types_of(const std::vector<Hypothesis>& hs) {
    std::vector<DeviceType> out;
    for (const DeviceType type : device_types_by_size)
        if (std::any_of(hs.begin(), hs.end(), [type](const Hypothesis& h) { return h.type == type; }))
            out.push_back(type);
    return out;
}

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
    return std::none_of(hs.begin(), hs.end(),
                        [](const Hypothesis& h) { return !h.write_protected && !shape_of(h.type).two_byte; });
}

// Whether the test can part the candidates: their types land P and Q differently; a check,
// whether a write-protected candidate is left that it reaches.
bool parts(const WriteTest& t, const std::vector<Hypothesis>& hs) {
    if (t.check)
        return std::any_of(hs.begin(), hs.end(), [&t](const Hypothesis& h) {
            return h.write_protected && land(h, t.p).kind == Landing::on_cell;
        });
    std::set<std::pair<int, bool>> seen;
    std::set<DeviceType> types;
    for (const Hypothesis& h : hs) {
        if (h.write_protected) continue;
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
    Detector(ChipProbe& probe, Detection& result) : probe_(probe), result_(result), hs_(all_hypotheses()) {}

    bool read_all(const std::vector<ProbeAt>& probes) {
        for (const ProbeAt& at : probes) {
            const int v = probe_.read(at);
            if (v < 0) return false;
            events_.push_back({at, false, v, 0});
        }
        return true;
    }
    int read(const ProbeAt& at) {
        const int v = probe_.read(at);
        if (v >= 0) events_.push_back({at, false, v, 0});
        return v;
    }
    int write(const ProbeAt& at, int value) {
        const int a = probe_.write(at, value);
        if (a >= 0) events_.push_back({at, true, value, a});
        return a;
    }
    void step(std::string what) {
        std::erase_if(hs_, [this](const Hypothesis& h) { return !consistent(h, events_); });
        result_.steps.push_back({std::move(what), types_of(hs_)});
    }
    const std::vector<Hypothesis>& hypotheses() const { return hs_; }
    const std::vector<Event>& events() const { return events_; }

private:
    ChipProbe& probe_;
    Detection& result_;
    std::vector<Hypothesis> hs_;
    std::vector<Event> events_;
};

std::string answering_selects(const std::vector<Event>& events) {
    std::string out;
    for (int block = 0; block < 8; ++block) {
        const bool data = std::any_of(events.begin(), events.end(), [block](const Event& e) {
            return !e.write && !e.at.two_byte && e.at.block == block && e.value != idle_bus;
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
    d.step("selects A0h to AEh, one address byte: " + answering_selects(d.events()));
    if (!d.read_all(two_byte_reads())) return false;
    d.step("two address bytes, reads 4K, 8K, 16K and 32K apart compared with each other and the one-byte reads");
    if (!d.read_all(wide_reads())) return false;
    d.step("selects A2h to A6h with two address bytes (the blocks past 64 KB)");
    return true;
}

// One write test: the byte at p changed and read at q where it may alias, then put back.
// false when the box fell silent.
bool write_step(Detector& d, const WriteTest& t, Detection& result,
                const std::function<void(const std::string&)>& announce) {
    const int vp = d.read(t.p);
    const int vq = d.read(t.q);
    if (vp < 0 || vq < 0) return false;
    int w = 0x5A;
    while (w == vp || w == vq) w = (w + 0x33) & 0xFF;
    if (announce)
        announce("writing " + hex(static_cast<unsigned>(w), 2) + "h at " + probe_text(t.p) + ", then its old byte " +
                 hex(static_cast<unsigned>(vp), 2) + "h again");
    d.write(t.p, w);
    d.read(t.q);
    d.write(t.p, vp);
    if (d.read(t.p) != vp || d.read(t.q) != vq) result.restored = false;
    d.step("wrote " + probe_text(t.p) + ", read " + probe_text(t.q) + ", wrote the old byte back");
    return true;
}

void write_steps(Detector& d, Detection& result, const std::function<void(const std::string&)>& announce) {
    result.write_test_done = true;
    for (const WriteTest& t : write_tests()) {
        if (types_of(d.hypotheses()).size() <= 1) break;
        if (!safe(t, d.hypotheses()) || !parts(t, d.hypotheses())) continue;
        if (!write_step(d, t, result, announce)) {
            result.box_silent = true;
            break;
        }
    }
}

// How to tell the candidates left apart.
std::string advice_for(const Detector& d, const Detection& result) {
    const std::vector<WriteTest> tests = write_tests();
    const auto useful = std::find_if(tests.begin(), tests.end(), [&d](const WriteTest& t) {
        return !t.check && safe(t, d.hypotheses()) && parts(t, d.hypotheses());
    });
    std::string advice = "reading cannot tell " + names(result.candidates) +
                         " apart (a blank chip, or contents that repeat, hide where the addresses wrap)";
    if (useful != tests.end() && !result.write_test_done)
        advice += "; cobaltine detect --write-test writes one byte at " + probe_text(useful->p) +
                  " and writes its old byte back";
    else if (result.write_test_done)
        advice += "; the writes did not tell them apart (write-protected? (check the WP pin))";
    return advice;
}

}  // namespace

Detection detect_chip(ChipProbe& probe, bool write_test, const std::function<void(const std::string&)>& announce) {
    Detection result;
    Detector d(probe, result);
    if (!read_steps(d)) {
        result.box_silent = true;
        return result;
    }
    if (write_test) write_steps(d, result, announce);
    result.candidates = types_of(d.hypotheses());
    if (result.candidates.size() > 1) result.advice = advice_for(d, result);
    return result;
}

}  // namespace cobaltine::cli
