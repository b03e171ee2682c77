#include "box/server/terminal_link.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace cobaltine::box {

namespace {

bool make_link(const std::string& target, const std::string& link, std::string_view program) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::cerr << program << ": " << link << " exists and is not a symbolic link\n";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        std::cerr << program << ": cannot link " << link << ": " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

}  // namespace

bool announce_terminal(const std::string& slave_path, const std::string& link, std::string_view program) {
    if (!link.empty() && !make_link(slave_path, link, program)) return false;
    std::cout << slave_path << std::endl;
    return true;
}

}  // namespace cobaltine::box
