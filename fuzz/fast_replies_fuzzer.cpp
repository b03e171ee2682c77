// The program's side of the fast link against a box whose answers are damaged on the way:
// the built-in box with the fast link answers a device pass of the command line, and the
// input edits the stream of its answers (a byte replaced, lost, added, or late). Whatever
// comes back: a Read or a Verify never writes; a Program writes only the image's bytes; and
// where the damage is one byte in frames at the fast rate (which the frames' CRC must catch)
// and no more, or only lateness, every byte a Read hands on is the chip's, a Verify lists
// exactly the one byte that differs, and a Program that says it is done has written the
// whole image.
#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/addressing_mode.hpp"
#include "app/device_types.hpp"
#include "app/fast_link_offer.hpp"
#include "device/passes.hpp"
#include "fuzz_check.hpp"
#include "link/pass_link.hpp"
#include "services/clock.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"
#include "services/speaker.hpp"
#include "sim/sim_box.hpp"
#include "wire/box_commands.hpp"
#include "wire/fast_link_wire.hpp"

namespace {

using namespace cobaltine;

struct Edit {
    enum class Kind { replace, drop, insert, delay };
    std::size_t at;  // the answer byte, counted from 0 over the whole run
    Kind kind;
    std::uint8_t value;  // the byte put in, or the delay in 100 us steps
};

// The box's answers, edited as the input says, at the times they would then come.
class DamagedLine final : public SerialPort {
public:
    DamagedLine(SerialPort& inner, Clock& clock, std::vector<Edit> edits)
        : inner_(inner), clock_(clock), edits_(std::move(edits)) {}

    void send(std::string_view bytes) override { inner_.send(bytes); }
    std::size_t bytes_waiting() override {
        pull();
        return ready();
    }
    bool wait_for_byte(Instant deadline) override {
        while (true) {
            pull();
            if (ready() > 0) return true;
            if (clock_.now() >= deadline) return false;
            // A late byte held here, or the box's next answer, whichever comes first.
            const Instant until = held_.empty() ? deadline : std::min(deadline, held_.front().at);
            if (!inner_.wait_for_byte(until)) clock_.sleep_until(until);
        }
    }
    std::string read_bytes(std::size_t n) override {
        while (ready() < n) wait_for_byte(clock_.now() + std::chrono::seconds(10));
        std::string bytes;
        for (; bytes.size() < n; held_.pop_front()) bytes += static_cast<char>(held_.front().byte);
        return bytes;
    }
    bool set_line_rate(std::uint32_t baud) override {
        rate_ = baud;
        return inner_.set_line_rate(baud);
    }
    void close() override { inner_.close(); }

    // Content edits made at 9600 (where the plain answers carry no check) and at the fast rate.
    int plain_damage() const { return plain_damage_; }
    int fast_damage() const { return fast_damage_; }

private:
    struct Held {
        std::uint8_t byte;
        Instant at;
    };
    std::size_t ready() const {
        std::size_t n = 0;
        while (n < held_.size() && held_[n].at <= clock_.now()) ++n;
        return n;
    }
    void hold(std::uint8_t byte) {
        const Instant at = std::max({clock_.now(), late_until_, held_.empty() ? Instant{0} : held_.back().at});
        held_.push_back({byte, at});
    }
    void damaged() { ++(rate_ == wire::plain_line_rate ? plain_damage_ : fast_damage_); }
    void pull() {
        const std::size_t waiting = inner_.bytes_waiting();
        if (waiting == 0) return;
        for (const char c : inner_.read_bytes(waiting)) {
            auto byte = static_cast<std::uint8_t>(c);
            bool dropped = false;
            for (const Edit& edit : edits_) {
                if (edit.at != count_) continue;
                switch (edit.kind) {
                case Edit::Kind::replace: byte = edit.value; break;
                case Edit::Kind::drop: dropped = true; break;
                case Edit::Kind::insert: hold(edit.value); break;
                case Edit::Kind::delay: late_until_ = clock_.now() + std::chrono::microseconds(100) * edit.value; break;
                }
                if (edit.kind != Edit::Kind::delay) damaged();
            }
            ++count_;
            if (!dropped) hold(byte);
        }
    }

    SerialPort& inner_;
    Clock& clock_;
    std::vector<Edit> edits_;
    std::deque<Held> held_;
    std::size_t count_ = 0;
    Instant late_until_{0};
    std::uint32_t rate_ = wire::plain_line_rate;
    int plain_damage_ = 0;
    int fast_damage_ = 0;
};

// The chip's first contents for a Read, in a file of this process's own.
class ChipFile {
public:
    ChipFile() {
        char name[] = "/tmp/cobaltine-fuzz-chip-XXXXXX";
        const int fd = ::mkstemp(name);
        FUZZ_CHECK(fd >= 0);
        ::close(fd);
        path_ = name;
    }
    ~ChipFile() { ::unlink(path_.c_str()); }
    const std::string& write(const std::string& bytes) {
        FILE* file = std::fopen(path_.c_str(), "wb");
        FUZZ_CHECK(file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
        std::fclose(file);
        return path_;
    }

private:
    std::string path_;
};

constexpr DeviceType types[] = {DeviceType::c24c01, DeviceType::c24c02, DeviceType::c24c04,
                                DeviceType::c24c16, DeviceType::c24c32, DeviceType::c24c64};

enum class Pass { read, program_changed_pages, program_every_page, verify };

// Verify as the command line runs it: every difference listed.
class Differences final : public VerifyObserver {
public:
    bool on_difference(const CheckFailure& difference) override {
        addresses.push_back(difference.address);
        return true;
    }
    std::vector<int> addresses;
};

std::string pattern(std::size_t size, std::uint8_t seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * (seed | 1) + seed) & 0xFF);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the type and the pass; the second: the bytes; then edits of four bytes
    // each: the distance from the edit before (two bytes), the kind, the value.
    const DeviceTypeInfo& type = device_type_info(types[data[0] % std::size(types)]);
    const auto pass = static_cast<Pass>((data[0] / std::size(types)) % 4);
    const auto chip_size = static_cast<std::size_t>(type.end_address) + 1;
    const std::string bytes = pattern(chip_size, data[1]);
    std::vector<Edit> edits;
    std::size_t at = 0;
    for (std::size_t i = 2; i + 3 < size; i += 4) {
        at += data[i] * 256u + data[i + 1];
        edits.push_back({at, static_cast<Edit::Kind>(data[i + 2] % 4), data[i + 3]});
    }

    static ChipFile chip_file;
    const bool chip_holds_bytes = pass == Pass::read || pass == Pass::verify;
    const std::string before = chip_holds_bytes ? bytes : std::string(chip_size, '\xFF');
    // Verify compares with the bytes but one, which the chip does not hold.
    const int differs_at = static_cast<int>((data[1] * 37u) % chip_size);
    std::string expected = bytes;
    expected[differs_at] = static_cast<char>(~expected[differs_at]);
    std::vector<int> differences;
    VirtualClock clock;
    sim::SimBox box("timing=fast,fast,chip=" + std::string(type.name) + ",image=" + chip_file.write(before), clock);
    ToneRecorder tones;
    Speaker speaker(clock, tones);
    std::string read(chip_size, '\0');
    std::vector<bool> answered(chip_size, false);
    bool done = false;
    int plain_damage = 0, fast_damage = 0;
    try {
        const auto port = box.open(LinkSettings{});
        DamagedLine line(*port, clock, edits);
        // As the command line begins: the type's mode, then the hardware check.
        line.send(std::string{static_cast<char>(wire::cmd_type), static_cast<char>(addressing_mode_byte(type.type))});
        line.send(std::string(1, static_cast<char>(wire::cmd_hardware)));
        FastLinkOffer offer{.rate = default_fast_line_rate};
        NoteHardwareAnswer(offer, ReceiveByte(line, clock, {}));
        PassLink link{line, clock, speaker, type, {}, 0, &offer, true};
        PassObserver observer;
        const auto source = [&](int address) { return static_cast<unsigned char>(bytes[address]); };
        if (pass == Pass::read) {
            const ReadResult result = ReadPass(
                link,
                [&](int address, int answer) {
                    FUZZ_CHECK(address >= 0 && static_cast<std::size_t>(address) < chip_size);
                    FUZZ_CHECK(answer >= no_answer && answer <= 0xFF);
                    if (answer != no_answer) read[address] = static_cast<char>(answer);
                    answered[address] = answer != no_answer;
                },
                observer);
            done = !link.fault && result.missing == 0 && result.addresses_done == static_cast<int>(chip_size);
        } else if (pass == Pass::verify) {
            Differences listed;
            const VerifyResult result = VerifyPass(
                link, [&](int address) { return static_cast<unsigned char>(expected[address]); }, listed);
            differences = listed.addresses;
            done = !link.fault && result.addresses_done == static_cast<int>(chip_size);
        } else {
            const WriteResult result =
                ChangedPagesPass(link, source, observer,
                                 pass == Pass::program_every_page ? PageChoice::every_page : PageChoice::changed);
            done = !link.fault && !result.failure && result.addresses_done == static_cast<int>(chip_size);
        }
        plain_damage = line.plain_damage();
        fast_damage = line.fast_damage();
    } catch (const Failure&) {
        done = false;
    }

    const std::string chip = box.chip_contents();
    FUZZ_CHECK(chip.size() == chip_size);
    // One damaged byte in the frames is caught by their CRC; two could in principle pass it.
    const bool damage_caught = plain_damage == 0 && fast_damage <= 1;
    if (chip_holds_bytes) {
        FUZZ_CHECK(chip == before);  // a Read or a Verify never writes
        if (damage_caught)
            for (std::size_t a = 0; a < chip_size; ++a)
                if (answered[a]) FUZZ_CHECK(read[a] == bytes[a]);
        // Each difference listed is one; the one there is, once the whole chip was compared.
        for (const int address : differences) FUZZ_CHECK(!damage_caught || address == differs_at);
        if (pass == Pass::verify && damage_caught && done) FUZZ_CHECK(differences == std::vector<int>{differs_at});
    } else {
        for (std::size_t a = 0; a < chip_size; ++a) FUZZ_CHECK(chip[a] == before[a] || chip[a] == bytes[a]);
        // Each write reaches the chip whole; only a page taken as holding the image already
        // when it does not (a forged read) could be left out.
        if (done && plain_damage + fast_damage <= 1) FUZZ_CHECK(chip == bytes);
    }
    return 0;
}
