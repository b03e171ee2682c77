#include "box/server/terminal_link.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cobaltine::box {

std::optional<std::string> make_link(const std::string& target, const std::string& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return link + " exists and is not a symbolic link";
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) return "cannot link " + link + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace cobaltine::box
