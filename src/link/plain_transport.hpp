#pragma once
// The box's plain commands as a chip transport: one address per exchange, "R" or "W" with
// the block select of a one-byte type ahead of each new block, and that of a type past 64 KB
// ahead of each new 64 KB block (Verify's with FFh in front), every pass beginning with
// block 0 selected.
#include "link/chip_transport.hpp"
#include "link/pass_link.hpp"

namespace cobaltine {

class PlainTransport final : public ChipTransport {
public:
    PlainTransport(PassLink& link, PassKind kind);

    int read_run() const override { return 1; }
    int write_run() const override { return 1; }
    void begin() override;
    void end() override {}
    Answers read(int first, int count, const RequestSent& sent) override;
    Answers write(int first, std::string_view bytes) override;

private:
    void select(int address);

    PassLink& link_;
    BlockSelectForm select_form_;
    int wide_block_ = 0;  // the 64 KB block of the last select sent
};

}  // namespace cobaltine
