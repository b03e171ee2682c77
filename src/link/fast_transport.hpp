#pragma once
// The fast link as a chip transport: read blocks and page writes in frames. When the
// fast rate fails (its enter or a frame failed twice), the same frames go on at 9600 and the
// run that failed is carried again from its first byte not done. When the frames fail at 9600
// too, the box has stopped answering: every byte after that has no answer and nothing more
// goes out. Only a box that does not offer the fast link, or that refuses every enter in the
// type's mode, gets the plain commands. The run the
// pass asks for next, where it is known, goes out while the run in hand is carried out.
#include "link/chip_transport.hpp"
#include "link/fast_link.hpp"
#include "link/plain_transport.hpp"
#include "wire/fast_link_wire.hpp"

namespace cobaltine {

// Reads on the fast link go in blocks of this many bytes.
inline constexpr int fast_read_block = static_cast<int>(wire::max_read_count);

class FastTransport final : public ChipTransport {
public:
    FastTransport(PassLink& link, PassKind kind) : link_(link), fast_(link), plain_(link, kind) {}

    int read_run() const override { return framed() ? fast_read_block : plain_.read_run(); }
    int write_run() const override { return framed() ? link_.type.page_size : plain_.write_run(); }
    void begin() override;
    void end() override;
    Answers read(int first, int count, const RequestSent& sent) override;
    Answers write(int first, std::string_view bytes) override;
    // A block read costs no write cycle and half the line, at either rate; the plain commands
    // cost the same either way.
    bool reads_cheaper_than_writes() const override { return framed(); }
    std::optional<int> fell_back_from() const override { return plain_from_; }
    void look_ahead(const NextRunOf& next) override { next_ = next; }

private:
    enum class Way { frames, plain, lost };
    bool framed() const { return way_ != Way::plain; }
    Answers carried(const std::optional<std::string>& bytes, int first, int count);
    void note_fallback(int first);
    std::string ahead_of(int first, int count) const;  // the frame of the next run; empty: none

    PassLink& link_;
    FastLink fast_;
    PlainTransport plain_;
    Way way_ = Way::plain;
    std::optional<int> plain_from_;
    NextRunOf next_;
};

}  // namespace cobaltine
