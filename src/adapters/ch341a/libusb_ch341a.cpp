#include "adapters/ch341a/libusb_ch341a.hpp"

#include <libusb.h>

#include <array>
#include <vector>

#include "adapters/ch341a/ch341a_protocol.hpp"
#include "adapters/ch341a/open_problem.hpp"

namespace cobaltine::ch341a {

namespace {

// Ports on the way down: USB allows 7 tiers.
constexpr int max_port_depth = 7;

UsbPlace place_of(libusb_device* device) {
    std::array<std::uint8_t, max_port_depth> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    UsbPlace place{libusb_get_bus_number(device), {}};
    for (int i = 0; i < depth; ++i) place.ports.push_back(ports[static_cast<std::size_t>(i)]);
    return place;
}

// The process's one libusb context, made at its first use and ended with the process; a
// failure to make it stands for every later use.
class UsbContext {
public:
    static const UsbContext& get() {
        static const UsbContext made;
        return made;
    }
    libusb_context* context() const { return context_; }
    int result() const { return result_; }

private:
    UsbContext() : result_(libusb_init(&context_)) {}
    ~UsbContext() {
        if (result_ == LIBUSB_SUCCESS) libusb_exit(context_);
    }

    libusb_context* context_ = nullptr;
    int result_;
};

// The open device with its interface claimed. libusb detached a kernel driver that held it
// and gives it back when the interface is released.
class LibusbBulk final : public UsbBulk {
public:
    explicit LibusbBulk(libusb_device_handle* handle) : handle_(handle) {}
    ~LibusbBulk() override {
        libusb_release_interface(handle_, interface_number);
        libusb_close(handle_);
    }
    LibusbBulk(const LibusbBulk&) = delete;
    LibusbBulk& operator=(const LibusbBulk&) = delete;

    UsbResult bulk_out(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
        // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
        return transfer(endpoint_out, const_cast<std::uint8_t*>(bytes.data()), bytes.size(), timeout);
    }
    UsbResult bulk_in(std::span<std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
        return transfer(endpoint_in, bytes.data(), bytes.size(), timeout);
    }

private:
    UsbResult transfer(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                       std::chrono::milliseconds timeout) {
        int moved = 0;
        const int result = libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(length), &moved,
                                                static_cast<unsigned>(timeout.count()));
        const auto moved_bytes = static_cast<std::size_t>(moved);
        switch (result) {
        case LIBUSB_SUCCESS: return {i2c::Status::ok, moved_bytes};
        case LIBUSB_ERROR_TIMEOUT: return {i2c::Status::timeout, moved_bytes};
        case LIBUSB_ERROR_NO_DEVICE: return {i2c::Status::gone, moved_bytes};
        case LIBUSB_ERROR_PIPE: libusb_clear_halt(handle_, endpoint); return {i2c::Status::stall, moved_bytes};
        default: break;
        }
        // Some host controllers report an unplug as an I/O error first: ask the device.
        int configuration = 0;
        if (libusb_get_configuration(handle_, &configuration) == LIBUSB_ERROR_NO_DEVICE) {
            return {i2c::Status::gone, moved_bytes};
        }
        return {i2c::Status::failed, moved_bytes};
    }

    libusb_device_handle* handle_;
};

struct Found {
    libusb_device* device = nullptr;  // the first 1a86:5512 at the place, if any
    std::vector<UsbPlace> serial;     // CH341As in serial mode
};

Found find(libusb_device* const* devices, const std::optional<UsbPlace>& asked) {
    Found found;
    std::vector<libusb_device*> i2c_mode;
    std::vector<UsbPlace> places;
    for (auto* const* device = devices; *device != nullptr; ++device) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(*device, &descriptor) != LIBUSB_SUCCESS) continue;
        if (descriptor.idVendor != vendor_id) continue;
        const auto place = place_of(*device);
        if (descriptor.idProduct == product_id_serial) found.serial.push_back(place);
        if (descriptor.idProduct != product_id_i2c) continue;
        i2c_mode.push_back(*device);
        places.push_back(place);
    }
    if (const auto picked = pick_place(places, asked)) found.device = i2c_mode[*picked];
    return found;
}

// Opens the device found and takes its interface; the problem when that fails.
i2c::Opened<Ch341aBus> take(libusb_device* device, BusSpeed speed) {
    const auto place = place_of(device);
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    libusb_device_handle* handle = nullptr;
    if (const int result = libusb_open(device, &handle); result != LIBUSB_SUCCESS) {
        return {nullptr, result == LIBUSB_ERROR_ACCESS ? permission_text(place)
                                                       : open_failed_text(place, libusb_strerror(result))};
    }
    // Where the platform cannot detach a driver (NOT_SUPPORTED), the claim says what holds it.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (const int result = libusb_claim_interface(handle, interface_number); result != LIBUSB_SUCCESS) {
        libusb_close(handle);
        switch (result) {
        case LIBUSB_ERROR_BUSY: return {nullptr, busy_text(place)};
        case LIBUSB_ERROR_ACCESS: return {nullptr, permission_text(place)};
        default: return {nullptr, open_failed_text(place, libusb_strerror(result))};
        }
    }
    auto usb = std::make_unique<LibusbBulk>(handle);
    return {std::make_unique<Ch341aBus>(std::move(usb), Ch341aIdentity{place_text(place), descriptor.bcdDevice}, speed),
            {}};
}

}  // namespace

i2c::Opened<Ch341aBus> open_ch341a(const std::optional<UsbPlace>& place, BusSpeed speed) {
    const UsbContext& usb = UsbContext::get();
    if (usb.result() != LIBUSB_SUCCESS)
        return {nullptr, std::string("USB is not available: ") + libusb_strerror(usb.result())};
    libusb_device** devices = nullptr;
    if (const auto count = libusb_get_device_list(usb.context(), &devices); count < 0)
        return {nullptr, std::string("USB devices cannot be listed: ") + libusb_strerror(static_cast<int>(count))};
    const auto found = find(devices, place);
    i2c::Opened<Ch341aBus> opening{nullptr, not_found_text(place, found.serial)};
    if (found.device != nullptr) opening = take(found.device, speed);
    libusb_free_device_list(devices, 1);
    return opening;
}

}  // namespace cobaltine::ch341a

namespace cobaltine::ch341a {

std::vector<Ch341aListing> list_ch341a() {
    std::vector<Ch341aListing> found;
    const UsbContext& usb = UsbContext::get();
    if (usb.result() != LIBUSB_SUCCESS) return found;
    libusb_device** devices = nullptr;
    if (libusb_get_device_list(usb.context(), &devices) >= 0) {
        for (auto* const* device = devices; *device != nullptr; ++device) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(*device, &descriptor) != LIBUSB_SUCCESS) continue;
            if (descriptor.idVendor != vendor_id) continue;
            if (descriptor.idProduct != product_id_i2c && descriptor.idProduct != product_id_serial) continue;
            found.push_back({place_of(*device), descriptor.bcdDevice, descriptor.idProduct == product_id_serial});
        }
        libusb_free_device_list(devices, 1);
    }
    return found;
}

}  // namespace cobaltine::ch341a
