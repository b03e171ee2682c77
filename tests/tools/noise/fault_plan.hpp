#pragma once
// One fault of a line-noise plan, as the proxy takes it on its command line: a kind, the
// direction it hits, and where: a byte index, a probability per byte, or an aim at a part
// of the exchange (the hello, the enter, the plain commands after a fallback ...).
//
//   KIND[,key=value]...   e.g. flip,aim=enter,offset=2,mask=0x01   drop,p=0.001,dir=to_box
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobaltine::noise {

enum class Direction { to_box, to_program };

enum class FaultKind {
    flip,       // invert bits of the byte (mask=, else one seeded bit)
    drop,       // the byte never arrives
    insert,     // stray bytes (values=, else seeded) arrive just before the byte
    duplicate,  // the byte arrives twice
    delay,      // the byte and all after it in its direction wait ms=
    cut,        // the line carries nothing either way for ms= (or ms=forever) from the byte
    late,       // the byte and all after it in its direction wait for the other side's next byte
};

// Parts of the exchange a fault can be aimed at; each names its direction.
enum class Aim {
    none,
    hello,           // to the program: the answer to "N"
    enter,           // to the box: "X", the rate code and the mode byte
    enter_answer,    // to the program: the answer to "X"
    fallback,        // to the box: the plain bytes once the line was fast
    plain_w,         // to the box: a plain "W" and its parameters
    plain_r,         // to the box: a plain "R" and its parameters
    plain_w_answer,  // to the program: the answer to a plain "W"
    plain_r_answer,  // to the program: the answer to a plain "R"
};

struct Fault {
    FaultKind kind = FaultKind::flip;
    Direction direction = Direction::to_box;
    std::optional<std::uint64_t> at;  // the index of the byte in its direction, from 0
    double probability = 0;           // per byte, instead of a place
    Aim aim = Aim::none;
    int nth = 1;                        // which occurrence of the aim, from 1
    int offset = 0;                     // bytes from the aimed part's first byte
    int count = 1;                      // bytes hit in a row; for insert, the stray bytes put in
    std::optional<std::uint32_t> rate;  // only bytes that go at this line rate
    std::optional<std::uint8_t> mask;   // flip
    std::vector<std::uint8_t> values;   // insert
    std::optional<int> ms;              // delay, cut; -1 for ever
    std::string text;                   // as written
};

// Throws std::invalid_argument naming what is wrong.
Fault parse_fault(std::string_view text);

std::string_view kind_name(FaultKind kind);
std::string_view direction_name(Direction direction);
std::string_view aim_name(Aim aim);
Direction direction_of(Aim aim);

}  // namespace cobaltine::noise
