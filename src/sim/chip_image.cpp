#include "sim/chip_image.hpp"

#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "services/failure.hpp"

namespace cobaltine::sim {

ChipImage::ChipImage(const std::string& path, std::size_t size) : path_(path), size_(size) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) initial_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code error;
    const bool missing = !std::filesystem::exists(path, error);
    in_file_ = missing ? 0 : initial_.size();
    initial_.resize(size, 0xFF);
    if (missing) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(initial_.data()), static_cast<std::streamsize>(size));
        if (!out) fail_usage("image: cannot write '" + path + "'");
        in_file_ = size;
    }
    file_.open(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file_) fail_usage("image: cannot open '" + path + "'");
}

void ChipImage::store(std::uint32_t address, std::uint8_t value) {
    // A short file is lengthened by its padding only once a cell changes: a pass that only
    // reads leaves it as it was.
    if (in_file_ < size_) {
        file_.seekp(static_cast<std::streamoff>(in_file_));
        const std::string padding(size_ - in_file_, '\xFF');
        file_.write(padding.data(), static_cast<std::streamsize>(padding.size()));
        in_file_ = size_;
    }
    file_.seekp(static_cast<std::streamoff>(address));
    file_.put(static_cast<char>(value));
    file_.flush();
    if (!file_) throw std::runtime_error("image: cannot write '" + path_ + "'");
}

}  // namespace cobaltine::sim
