#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "device/page_lookout.hpp"
#include "device/pass_runs.hpp"
#include "device/passes.hpp"
#include "device/retry_rule.hpp"
#include "link/chip_transports.hpp"

namespace cobaltine {

namespace {

// The chip's bytes as the transport reads them, in whole read runs: a block read once serves
// every page inside it.
class ChipBlocks {
public:
    // known: the chip's bytes by address, read already (none: the pass reads them itself).
    ChipBlocks(ChipTransport& transport, int first_address, int end_address, const std::string* known)
        : transport_(transport), first_address_(first_address), end_address_(end_address) {
        if (known) preload(*known);
    }
    // Whether the bytes were in hand from the start: comparing a page then costs nothing.
    bool known() const { return known_; }

    // The answers for first..last; nullopt when the transport did not carry them (it changed
    // its way) and the run is to be asked for again.
    std::optional<Answers> answers(int first, int last) {
        if (!holds(first, last) && !fetch(first, last)) return std::nullopt;
        const auto from = answers_.begin() + (first - first_);
        return Answers(from, from + (last - first + 1));
    }

    bool holds(int first, int last) const {
        return first >= first_ && last < first_ + static_cast<int>(answers_.size());
    }
    // The answer at an address held.
    int at(int address) const { return answers_[static_cast<std::size_t>(address - first_)]; }
    // Whether the transport's last request was one of these reads.
    bool reading() const { return reading_; }
    void writing() { reading_ = false; }

private:
    void preload(const std::string& known) {
        const int count = end_address_ - first_address_ + 1;
        const std::string bytes =
            known.substr(static_cast<std::size_t>(first_address_), static_cast<std::size_t>(count));
        first_ = first_address_;
        answers_.assign(bytes.begin(), bytes.end());
        for (int& answer : answers_) answer &= 0xFF;  // char's sign
        known_ = true;
    }

    bool fetch(int first, int last) {
        const int run = transport_.read_run();
        const int from = std::max(first_address_, first - first % run);
        const int to = std::min(end_address_, last - last % run + run - 1);
        answers_.clear();
        first_ = from;
        reading_ = true;
        for (const Span& span : CutAtBoundaries(from, to, run)) {
            const int count = span.last - span.first + 1;
            const Answers got = transport_.read(span.first, count, {});
            if (static_cast<int>(got.size()) < count) {
                answers_.clear();
                return false;
            }
            answers_.insert(answers_.end(), got.begin(), got.end());
        }
        return true;
    }

    ChipTransport& transport_;
    int first_address_;
    int end_address_;
    int first_ = 0;
    Answers answers_;
    bool reading_ = false;
    bool known_ = false;
};

std::string BytesOf(const ByteSource& data, int first, int last) {
    std::string bytes;
    for (int address = first; address <= last; ++address) bytes += static_cast<char>(data(address));
    return bytes;
}

// The lookout of a pass that reads first, made at its first page, when the transport's read
// run is known.
class Lookout {
public:
    Lookout(const ChipTransport& transport, int page_size) : transport_(transport), page_(page_size) {}

    PageLookout& get() {
        if (!lookout_) lookout_.emplace(std::max(1, transport_.read_run() / page_));
        return *lookout_;
    }
    const std::optional<PageLookout>& made() const { return lookout_; }
    bool at_look_start(int first) const { return first % transport_.read_run() == 0; }

private:
    const ChipTransport& transport_;
    int page_;
    std::optional<PageLookout> lookout_;
};

// What the pass asks next, where it is known before the answers. Writing every page: the next
// page. Reading first: after a whole page written, the next page of the block in hand that
// differs, else the next block's read, or its first page where the lookout writes it blind;
// after a block read, the next block's while the block before needed no write (a block with
// pages to write asks for those first).
class PagesAhead {
public:
    PagesAhead(const ChipTransport& transport, const ChipBlocks& chip, const Lookout& lookout, const ByteSource& data,
               int page_size, int end_address)
        : transport_(transport),
          chip_(chip),
          lookout_(lookout),
          data_(data),
          page_(page_size),
          end_address_(end_address) {}

    std::optional<NextRun> operator()(int first, int count, bool reading_first, int last_written) const {
        const int last = first + count - 1;
        if (reading_first && chip_.reading())
            return last_written < first - transport_.read_run() ? next_block(last) : std::nullopt;
        if (first % page_ != 0 || last != std::min(first + page_ - 1, end_address_) || last >= end_address_)
            return std::nullopt;
        return reading_first ? after_page_written(last) : page_at(last + 1);
    }

private:
    std::optional<NextRun> page_at(int first) const {
        const int last = std::min(first + page_ - 1, end_address_);
        return NextRun{first, last - first + 1, BytesOf(data_, first, last)};
    }

    // The pages held are compared as the pass will compare them, on a copy of its lookout.
    std::optional<NextRun> after_page_written(int last) const {
        std::optional<PageLookout> lookout = lookout_.made();
        int next = last + 1;
        for (; next <= end_address_ && chip_.holds(next, next); next += page_) {
            if (differs(next, std::min(next + page_ - 1, end_address_))) return page_at(next);
            if (lookout) lookout->compared(false);
        }
        if (next <= end_address_ && lookout && !lookout->looks(lookout_.at_look_start(next))) return page_at(next);
        return next_block(next - 1);
    }

    std::optional<NextRun> next_block(int after) const {
        const int run = transport_.read_run();
        if (after >= end_address_ || (after + 1) % run != 0) return std::nullopt;
        return NextRun{after + 1, std::min(run, end_address_ - after), std::nullopt};
    }

    bool differs(int first, int last) const {
        for (int address = first; address <= last; ++address)
            if (chip_.at(address) != data_(address)) return true;
        return false;
    }

    const ChipTransport& transport_;
    const ChipBlocks& chip_;
    const Lookout& lookout_;
    const ByteSource& data_;
    int page_;
    int end_address_;
};

// What became of each address: the tally of the type's pages comes from it.
enum class Fate : char { untouched, held, written };

// The pages the range reaches, each counted by its addresses inside the range.
PageTally tally_pages(const std::vector<Fate>& fates, int page_size, bool read_first, int first_address,
                      int last_address) {
    PageTally tally{.read_first = read_first};
    for (int page = first_address - first_address % page_size; page <= last_address; page += page_size) {
        const auto begin = fates.begin() + std::max(page, first_address);
        const auto end = fates.begin() + std::min(page + page_size - 1, last_address) + 1;
        if (std::find(begin, end, Fate::written) != end) ++tally.written;
        else if (std::all_of(begin, end, [](Fate f) { return f == Fate::held; })) ++tally.held;
    }
    return tally;
}

}  // namespace

// A run whose bytes the chip already holds counts as confirmed by its read, as Verify would
// confirm it; a run that differs is written and checked exactly as WriteAndCheckPass does, its
// bytes that do not check written again alone. A run is read only while the transport says
// reading is the cheaper way, so after a fallback the plain commands just write.
WriteResult ChangedPagesPass(PassLink& link, const ByteSource& data, PassObserver& observer, PageChoice choice,
                             const std::string* known) {
    const auto transport = MakeChipTransport(link, PassKind::write);
    ChipBlocks chip(*transport, FirstAddress(link), LastAddress(link), known);
    const auto compares = [&] { return chip.known() || transport->reads_cheaper_than_writes(); };
    Lookout lookout(*transport, link.type.page_size);
    std::vector<Fate> fates(static_cast<std::size_t>(link.type.end_address + 1), Fate::untouched);
    bool read_first = false;
    const auto fates_of = [&fates](int first, int last) {
        return std::make_pair(fates.begin() + first, fates.begin() + last + 1);
    };

    const auto bytes_of = [&data](int first, int last) { return BytesOf(data, first, last); };
    int last_written = -1;
    const auto write = [&](int first, int last) {
        chip.writing();
        last_written = last;
        Answers answers = transport->write(first, bytes_of(first, last));
        const auto [begin, end] = fates_of(first, first + static_cast<int>(answers.size()) - 1);
        std::fill(begin, end, Fate::written);
        return answers;
    };
    const auto carry = [&](int first, int last) -> Answers {
        const auto [begin, end] = fates_of(first, last);
        // A byte tried again alone belongs to a run that was written.
        if (choice == PageChoice::every_page || !compares() || std::find(begin, end, Fate::written) != end)
            return write(first, last);
        read_first = true;
        PageLookout& look = lookout.get();
        if (!chip.holds(first, last) && !look.looks(lookout.at_look_start(first))) {
            look.wrote_blind();
            return write(first, last);
        }
        const std::optional<Answers> held = chip.answers(first, last);
        if (!held) return {};
        for (int address = first; address <= last; ++address)
            if ((*held)[static_cast<std::size_t>(address - first)] != data(address)) {
                look.compared(true);
                return write(first, last);
            }
        look.compared(false);
        std::fill(begin, end, Fate::held);
        return *held;
    };

    const PagesAhead ahead(*transport, chip, lookout, data, link.type.page_size, LastAddress(link));
    transport->look_ahead([&](int first, int count) {
        const bool reading_first = choice == PageChoice::changed && compares() && read_first;
        return ahead(first, count, reading_first, last_written);
    });

    const CheckedWalk walk =
        WalkChecked(*transport, link, observer,
                    {RunKind::writes, attempts_per_address, carry, data, [](const CheckFailure&) { return false; }});
    return {walk.gave_up_at, walk.addresses_done, walk.stopped, walk.transport,
            tally_pages(fates, link.type.page_size, read_first, FirstAddress(link), LastAddress(link))};
}

}  // namespace cobaltine
