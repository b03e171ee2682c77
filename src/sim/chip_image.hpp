#pragma once
// The chip's contents kept in a file: read when the box starts (a missing file is created
// all FFh, a short one padded with FFh in memory, and in the file once a cell changes), and
// every cell a write cycle changes written back at once, so the file always holds what the
// chip holds.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cobaltine::sim {

class ChipImage {
public:
    // Failures throw a usage Failure naming the image option.
    ChipImage(const std::string& path, std::size_t size);
    const std::vector<std::uint8_t>& initial_contents() const { return initial_; }
    // Throws std::runtime_error when the file cannot be written.
    void store(std::uint32_t address, std::uint8_t value);

private:
    std::string path_;
    std::size_t size_;
    std::size_t in_file_;  // bytes the file holds, up to size_
    std::vector<std::uint8_t> initial_;
    std::fstream file_;
};

}  // namespace cobaltine::sim
