#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "services/port_lock_file.hpp"

namespace cobaltine {

namespace {

// Tests never touch the machine's /var/lock. ctest names a folder of the build's; a test
// program started by hand puts its serial lock files under the temporary folder instead.
const bool lock_folder_chosen = [] {
    if (!std::getenv(lock_folder_variable)) {
        const auto folder = std::filesystem::temp_directory_path() / "cobaltine-test-locks";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        ::setenv(lock_folder_variable, folder.c_str(), 1);
    }
    return true;
}();

}  // namespace

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) throw std::runtime_error("no file " + file(name));
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace cobaltine
