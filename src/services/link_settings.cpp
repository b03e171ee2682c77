#include "services/link_settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>
#include <string>

#include "services/failure.hpp"

namespace cobaltine {

std::chrono::milliseconds LinkSettings::open_timeout() const {
    if (open_timeout_option) return *open_timeout_option;
    return 10 * std::max(dcd_timeout, dsr_timeout);
}

namespace {

// The rates a termios port can be set to.
constexpr std::array<int, 17> supported_bauds{50,   75,   110,  134,  150,   200,   300,   600,   1200,
                                              1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

constexpr unsigned max_line_timeout_ms = 65535;
constexpr unsigned max_queue_size = 32767;

[[noreturn]] void refuse(std::string_view field, std::string_view why) {
    fail(FailureKind::usage, failure_text::bad_file_name,
         "serial settings \"" + std::string(field) + "\": " + std::string(why));
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole of digits as a number no greater than max; nullopt when it is not one.
std::optional<unsigned> number(std::string_view digits, unsigned max) {
    if (!all_digits(digits)) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value > max) return std::nullopt;
    return value;
}

// An option's name: its leading letters.
std::string_view option_name(std::string_view field) {
    std::size_t n = 0;
    while (n < field.size() && std::isalpha(static_cast<unsigned char>(field[n]))) ++n;
    return field.substr(0, n);
}

bool looks_like_option(std::string_view field) { return option_name(field).size() >= 2; }

void parse_positional(LinkSettings& s, int index, std::string_view field) {
    if (field.empty()) return;  // keeps the default
    switch (index) {
    case 0: {
        const auto baud = number(field, 1'000'000);
        if (!baud) refuse(field, "baud rate is not a number");
        if (std::find(supported_bauds.begin(), supported_bauds.end(), static_cast<int>(*baud)) == supported_bauds.end())
            refuse(field, "unsupported baud rate");
        s.baud = static_cast<int>(*baud);
        return;
    }
    case 1: {
        const std::string p = upper(field);
        if (p.size() != 1 || std::string_view("NEOSM").find(p[0]) == std::string_view::npos)
            refuse(field, "parity must be N, E, O, S or M");
        s.parity = p[0];
        return;
    }
    case 2: {
        const auto bits = number(field, 8);
        if (!bits || *bits < 5) refuse(field, "data bits must be 5 to 8");
        s.data_bits = static_cast<int>(*bits);
        return;
    }
    case 3: {
        const auto bits = number(field, 2);
        if (!bits || *bits < 1) refuse(field, "stop bits must be 1 or 2");
        s.stop_bits = static_cast<int>(*bits);
        return;
    }
    default: refuse(field, "unexpected field");
    }
}

// An option as typed: the whole field (for the refusal) and the digits after its name.
struct OptionField {
    std::string_view text;
    std::string_view digits;
};

std::chrono::milliseconds timeout_of(const OptionField& f) {
    if (f.digits.empty()) return std::chrono::milliseconds{0};
    const auto ms = number(f.digits, max_line_timeout_ms);
    if (!ms) refuse(f.text, "time-out must be 0 to 65535 ms");
    return std::chrono::milliseconds{*ms};
}

std::size_t queue_of(const OptionField& f) {
    const auto size = number(f.digits, max_queue_size);
    if (!size || *size == 0) refuse(f.text, "queue size must be 1 to 32767");
    return static_cast<std::size_t>(*size);
}

void no_number(const OptionField& f) {
    if (!f.digits.empty()) refuse(f.text, "option takes no number");
}

struct OptionRule {
    std::string_view name;
    void (*apply)(LinkSettings& s, const OptionField& f);
};

constexpr OptionRule option_rules[] = {
    {"CS", [](LinkSettings& s, const OptionField& f) { s.cts_timeout = timeout_of(f); }},
    {"DS", [](LinkSettings& s, const OptionField& f) { s.dsr_timeout = timeout_of(f); }},
    {"CD", [](LinkSettings& s, const OptionField& f) { s.dcd_timeout = timeout_of(f); }},
    {"OP",
     [](LinkSettings& s, const OptionField& f) {
         if (f.digits.empty()) refuse(f.text, "open time-out needs a number");
         s.open_timeout_option = timeout_of(f);
     }},
    {"RB", [](LinkSettings& s, const OptionField& f) { s.receive_queue = queue_of(f); }},
    {"TB", [](LinkSettings& s, const OptionField& f) { s.transmit_queue = queue_of(f); }},
    {"RS",
     [](LinkSettings& s, const OptionField& f) {
         no_number(f);
         s.rts_driven = false;
     }},
    // Raw data and error checking are how this port always works.
    {"BIN", [](LinkSettings&, const OptionField& f) { no_number(f); }},
    {"PE", [](LinkSettings&, const OptionField& f) { no_number(f); }},
    {"ASC", [](LinkSettings&, const OptionField& f) { refuse(f.text, "the port carries raw data only"); }},
    {"LF", [](LinkSettings&, const OptionField& f) { refuse(f.text, "the port carries raw data only"); }},
};

void parse_option(LinkSettings& s, std::string_view field, std::string& seen) {
    const std::string name = upper(option_name(field));
    const std::string_view digits = field.substr(name.size());
    if (name.empty() || (!digits.empty() && !all_digits(digits))) refuse(field, "not an option");
    if (seen.find("," + name + ",") != std::string::npos) refuse(field, "option given twice");
    seen += name + ",";

    const auto rule = std::find_if(std::begin(option_rules), std::end(option_rules),
                                   [&](const OptionRule& r) { return r.name == name; });
    if (rule == std::end(option_rules)) refuse(field, "unknown option");
    rule->apply(s, OptionField{field, digits});
}

}  // namespace

LinkSettings parse_link_settings(std::string_view text) {
    if (!text.empty() && text.front() == ':') text.remove_prefix(1);
    LinkSettings settings;
    if (text.empty()) return settings;

    std::string seen = ",";
    int index = 0;
    bool positional = true;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view field = text.substr(0, comma);
        if (positional && (index >= 4 || looks_like_option(field))) positional = false;
        if (positional) {
            parse_positional(settings, index, field);
        } else {
            parse_option(settings, field, seen);
        }
        ++index;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return settings;
}

}  // namespace cobaltine
