#pragma once
// A folder of its own for one test, removed with everything in it at the end.
#include <filesystem>
#include <string>
#include <string_view>

namespace cobaltine {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "cobaltine-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;  // throws when the file is missing
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

}  // namespace cobaltine
