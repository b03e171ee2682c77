// The serial settings parser on any text: it either refuses the text with "Bad file name"
// or gives values the port can be set to, and the case of the letters changes nothing.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "fuzz_check.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"

namespace {

using namespace cobaltine;

std::optional<LinkSettings> parsed(const std::string& text) {
    try {
        return parse_link_settings(text);
    } catch (const Failure& failure) {
        FUZZ_CHECK(failure.text() == failure_text::bad_file_name);
        return std::nullopt;
    }
}

auto fields(const LinkSettings& s) {
    return std::tuple(s.baud, s.parity, s.data_bits, s.stop_bits, s.cts_timeout, s.dsr_timeout, s.dcd_timeout,
                      s.open_timeout(), s.receive_queue, s.transmit_queue, s.rts_driven);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto settings = parsed(text), upper_settings = parsed(upper);
    FUZZ_CHECK(settings.has_value() == upper_settings.has_value());
    if (!settings) return 0;
    FUZZ_CHECK(fields(*settings) == fields(*upper_settings));
    constexpr std::array bauds{50,   75,   110,  134,  150,   200,   300,   600,   1200,
                               1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    FUZZ_CHECK(std::find(bauds.begin(), bauds.end(), settings->baud) != bauds.end());
    FUZZ_CHECK(std::string_view("NEOSM").find(settings->parity) != std::string_view::npos);
    FUZZ_CHECK(settings->data_bits >= 5 && settings->data_bits <= 8 && settings->stop_bits >= 1 &&
               settings->stop_bits <= 2);
    for (const auto timeout : {settings->cts_timeout, settings->dsr_timeout, settings->dcd_timeout})
        FUZZ_CHECK(timeout.count() >= 0 && timeout.count() <= 65535);
    FUZZ_CHECK(settings->receive_queue >= 1 && settings->receive_queue <= 32767);
    FUZZ_CHECK(settings->transmit_queue >= 1 && settings->transmit_queue <= 32767);
    return 0;
}
