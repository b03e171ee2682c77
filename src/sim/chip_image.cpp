#include "sim/chip_image.hpp"

#include <iterator>
#include <stdexcept>

#include "services/failure.hpp"

namespace cobaltine::box {

ChipImage::ChipImage(const std::string& path, std::size_t size) : path_(path) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) initial_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t present = initial_.size();
    initial_.resize(size, 0xFF);
    if (present < size) {
        // Create or lengthen the file so that every cell has its place in it.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(initial_.data() + present),
                  static_cast<std::streamsize>(size - present));
        if (!out) fail_usage("image: cannot write '" + path + "'");
    }
    file_.open(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file_) fail_usage("image: cannot open '" + path + "'");
}

void ChipImage::store(std::uint32_t address, std::uint8_t value) {
    file_.seekp(static_cast<std::streamoff>(address));
    file_.put(static_cast<char>(value));
    file_.flush();
    if (!file_) throw std::runtime_error("image: cannot write '" + path_ + "'");
}

}  // namespace cobaltine::box
