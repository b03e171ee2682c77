#include "cli/fault_words.hpp"

#include <algorithm>

#include "app/link_basics.hpp"

namespace cobaltine::cli {

namespace {

constexpr int idle_bus_byte = 0xFF;

bool halves_equal(std::string_view image, std::size_t size) {
    return image.substr(0, size / 2) == image.substr(size / 2, size / 2);
}

}  // namespace

std::optional<std::string> write_fault_words(const CheckFailure& failure, const TransportReport& transport) {
    if (failure.last_answer == no_answer || failure.last_answer == failure.expected) return std::nullopt;
    // A repeat that took shows writes that change cells.
    const bool repeat_took = std::any_of(transport.retried.begin(), transport.retried.end(),
                                         [&failure](const Retried& r) { return r.address != failure.address; });
    if (repeat_took) return std::nullopt;
    std::string words(write_protect_words);
    if (failure.last_answer == idle_bus_byte) words += ", or no chip in the socket";
    return words;
}

std::optional<std::size_t> repeat_size(std::string_view image) {
    const std::size_t size = image.size();
    if (size < 2 || (size & (size - 1)) != 0 || !halves_equal(image, size)) return std::nullopt;
    if (std::all_of(image.begin(), image.end(), [&image](char c) { return c == image.front(); })) return std::nullopt;
    std::size_t repeat = size / 2;
    while (repeat >= 2 && halves_equal(image, repeat)) repeat /= 2;
    return repeat;
}

std::string repeat_warning(const DeviceTypeInfo& type, std::string_view image) {
    const auto repeat = repeat_size(image);
    if (!repeat) return {};
    std::string text = "the upper half reads the same as the lower half: the chip may be smaller than the " +
                       std::string(type.name) + " given (the contents repeat every " + std::to_string(*repeat) +
                       " bytes";
    for (const DeviceType smaller : device_types_by_size) {
        const DeviceTypeInfo& info = device_type_info(smaller);
        if (static_cast<std::size_t>(info.end_address) + 1 == *repeat && info.addressing == type.addressing)
            text += ", as a " + std::string(info.name) + "'s would";
    }
    return text + "); run cobaltine detect";
}

}  // namespace cobaltine::cli
