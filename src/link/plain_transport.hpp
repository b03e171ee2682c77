#pragma once
// The box's plain commands as a chip transport: one address per exchange, "R" or "W" with
// the block select of a one-byte type ahead of each new block, and that of a type past 64 KB
// ahead of each new 64 KB block (Verify's with FFh in front), every pass beginning with
// block 0 selected. What arrived unasked is dropped before each command, so it is never an
// answer. Under the command line's rule (command_line) a box that has fallen silent, or whose
// answers come out of turn, ends the pass: the fault is noted on the link and nothing more
// goes out.
#include "link/chip_transport.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

// Under the command line's rule, this many missing answers in a row mean the box has stopped.
inline constexpr int silent_answers_to_stop = 8;

class PlainTransport final : public ChipTransport {
public:
    PlainTransport(PassLink& link, PassKind kind);

    int read_run() const override { return 1; }
    int write_run() const override { return 1; }
    void begin() override;
    void end() override;
    Answers read(int first, int count, const RequestSent& sent) override;
    Answers write(int first, std::string_view bytes) override;

private:
    void select(int address);
    // Before a command whose answer is awaited; false when the pass must not go on.
    bool ready();
    int answer(int address);

    PassLink& link_;
    BlockSelectForm select_form_;
    int wide_block_ = 0;  // the 64 KB block of the last select sent
    int silent_ = 0;      // missing answers in a row
    int silent_from_ = 0;
    int last_answered_ = -1;
};

}  // namespace cobaltine
