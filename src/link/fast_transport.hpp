#pragma once
// The fast link as a chip transport: 256-byte read blocks and page writes in frames. When the
// link falls back (its enter or a frame failed twice), the transport goes on with the plain
// commands itself: "T" with the mode has gone out, block 0 is selected with "C" A0h, and the
// run that failed is carried again plainly from its first byte not done.
#include "link/chip_transport.hpp"
#include "link/fast_link.hpp"
#include "link/plain_transport.hpp"

namespace cobaltine {

// Reads on the fast link go in blocks of this many bytes.
inline constexpr int fast_read_block = 256;

class FastTransport final : public ChipTransport {
public:
    FastTransport(PassLink& link, PassKind kind) : link_(link), fast_(link), plain_(link, kind) {}

    int read_run() const override { return on_fast_ ? fast_read_block : plain_.read_run(); }
    int write_run() const override { return on_fast_ ? link_.type.page_size : plain_.write_run(); }
    void begin() override;
    void end() override { fast_.finish(); }
    Answers read(int first, int count, const RequestSent& sent) override;
    Answers write(int first, std::string_view bytes) override;
    // A block read costs no write cycle; the plain commands cost the same either way.
    bool reads_cheaper_than_writes() const override { return on_fast_; }
    std::optional<int> fell_back_from() const override { return plain_from_; }

private:
    Answers carried(const std::optional<std::string>& bytes);
    void note_plain(int first);

    PassLink& link_;
    FastLink fast_;
    PlainTransport plain_;
    bool on_fast_ = false;
    bool fell_back_ = false;
    std::optional<int> plain_from_;
};

}  // namespace cobaltine
