#pragma once
// Follows both directions of the line as the program and the box sent them (before any
// fault) and places each byte: its index in its direction and the parts of the exchange it
// belongs to. Only bytes at 9600 baud are read as plain commands; a fast rate marks the
// frames, and the first plain bytes after them begin a fallback.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "noise/fault_plan.hpp"

namespace cobaltine::noise {

// Byte offset from the first byte of the nth occurrence of an aim; it counts on past that
// part's end, so "offset=2" of a two-byte "R" is what follows it, the next "R" too (a byte
// carries the tags of the last few occurrences of each aim).
struct Tag {
    Aim aim;
    int nth;
    int offset;
};

struct Place {
    Direction direction;
    std::uint64_t index;
    std::uint32_t rate;
    std::vector<Tag> tags;
};

class WireWatch {
public:
    Place to_box(std::uint8_t byte, std::uint32_t rate);
    Place to_program(std::uint8_t byte, std::uint32_t rate);

private:
    struct Span {
        int nth = 0;
        std::uint64_t start = 0;
    };
    struct Side {
        std::uint64_t next_index = 0;
        std::array<std::deque<Span>, 9> spans{};  // by Aim, the latest last
        std::array<int, 9> occurrences{};
    };
    void begin(Side& side, Aim aim, int nth);
    static std::vector<Tag> tags_of(const Side& side, std::uint64_t index);
    void complete_command();

    Side box_side_;
    Side program_side_;
    bool was_fast_ = false;
    bool two_byte_mode_ = false;
    std::optional<std::uint8_t> letter_;  // the plain command being read
    std::vector<std::uint8_t> parameters_;
    std::optional<std::pair<Aim, int>> awaited_;  // the answer the box owes, and to which command
};

}  // namespace cobaltine::noise
