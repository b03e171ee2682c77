#include "buffer/wide_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "app/session.hpp"
#include "buffer/typed_name_failure.hpp"
#include "services/cp437.hpp"
#include "services/failure.hpp"
#include "services/file_names.hpp"
#include "services/screen.hpp"

namespace cobaltine {

namespace {

constexpr std::size_t narrowest_column = 16;  // five columns to the row, as in a wide DIR
constexpr std::size_t widest_name = Screen::columns - 1;
constexpr int lines_per_page = Screen::print_rows - 1;  // the prompt takes the last row

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool is_listed(std::string_view name) { return name.empty() || name[0] != '.' || name == "." || name == ".."; }

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string open_failure_text(int error_number) {
    if (error_number == EACCES || error_number == EPERM) return failure_text::path_file_access_error;
    if (error_number == ENOENT || error_number == ENOTDIR) return failure_text::path_not_found;
    return failure_text::device_io_error;
}

ListingEntry entry_at(int folder_fd, const char* name) {
    ListingEntry entry{name};
    struct stat st {};
    // A link counts as what it points at; a dangling one as a file of no bytes.
    if (::fstatat(folder_fd, name, &st, 0) == 0 || ::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.directory = S_ISDIR(st.st_mode);
        if (!entry.directory && S_ISREG(st.st_mode)) entry.size = static_cast<std::uintmax_t>(st.st_size);
    }
    return entry;
}

// Which names of a folder are listed: every name not hidden, those that fit a pattern of *
// and ?, or one name exactly as typed (hidden or not).
struct NameFilter {
    enum class Kind { all, pattern, exact } kind = Kind::all;
    std::string text;

    bool takes(const char* name) const {
        switch (kind) {
        case Kind::all: return is_listed(name);
        case Kind::pattern: return is_listed(name) && ::fnmatch(text.c_str(), name, 0) == 0;
        case Kind::exact: return text == name;
        }
        return false;
    }
};

std::variant<FolderListing, std::string> read_folder(const std::string& folder, const NameFilter& filter) {
    DIR* stream = ::opendir(folder.c_str());
    if (!stream) return open_failure_text(errno);
    FolderListing listing;
    listing.folder = real_path(folder);
    const int folder_fd = ::dirfd(stream);
    while (const dirent* found = ::readdir(stream)) {
        if (!filter.takes(found->d_name)) continue;
        listing.entries.push_back(entry_at(folder_fd, found->d_name));
    }
    struct statvfs space {};
    if (::fstatvfs(folder_fd, &space) == 0)
        listing.free_bytes = static_cast<std::uintmax_t>(space.f_bavail) * static_cast<std::uintmax_t>(space.f_frsize);
    ::closedir(stream);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const ListingEntry& a, const ListingEntry& b) { return a.name < b.name; });
    return listing;
}

constexpr char stand_in = '?';

// A UTF-8 name as the code page's codes, one cell per character. A character it cannot show,
// a byte that is no UTF-8, and a control code (it would act on the screen) show as "?".
std::string shown_text(std::string_view utf8) {
    std::string codes = cp437::from_utf8(utf8, stand_in);
    for (char& c : codes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) c = stand_in;
    }
    return codes;
}

std::string shown_name(const ListingEntry& entry) {
    std::string name = shown_text(entry.directory ? "[" + entry.name + "]" : entry.name);
    if (name.size() > widest_name) name.resize(widest_name);
    return name;
}

// 1234567 -> "1,234,567"
std::string grouped(std::uintmax_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string right_aligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::variant<FolderListing, std::string> read_listing(std::string_view typed) {
    std::string path = host_path(typed);
    if (path.empty()) path = ".";
    if (is_directory(path)) return read_folder(path, {});

    const std::string folder = directory_of(path);
    NameFilter filter{NameFilter::Kind::exact, base_name_of(path)};
    if (!is_directory(folder)) return std::string(failure_text::path_not_found);
    if (filter.text == "*.*") filter.text = "*";  // every name, dotted or not
    if (has_wildcard(filter.text)) filter.kind = NameFilter::Kind::pattern;
    auto listing = read_folder(folder, filter);
    if (auto* found = std::get_if<FolderListing>(&listing); found && found->entries.empty())
        return std::string(file_not_found_text);
    return listing;
}

std::vector<std::string> wide_listing_lines(const FolderListing& listing) {
    std::vector<std::string> lines{" Directory of " + shown_text(listing.folder), ""};

    std::vector<std::string> names;
    std::size_t column_width = narrowest_column;
    std::size_t files = 0, folders = 0;
    std::uintmax_t bytes = 0;
    for (const ListingEntry& entry : listing.entries) {
        names.push_back(shown_name(entry));
        column_width = std::max(column_width, names.back().size() + 1);
        if (entry.directory) {
            ++folders;
        } else {
            ++files;
            bytes += entry.size;
        }
    }
    const std::size_t columns = std::max<std::size_t>(1, Screen::columns / column_width);
    std::string row;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last_in_row = (i + 1) % columns == 0 || i + 1 == names.size();
        row += names[i];
        if (last_in_row) {
            lines.push_back(row);
            row.clear();
        } else {
            row.resize((i % columns + 1) * column_width, ' ');
        }
    }
    lines.push_back("");
    lines.push_back(right_aligned(std::to_string(files), 9) + " file(s) " + right_aligned(grouped(bytes), 16) +
                    " bytes");
    lines.push_back(right_aligned(std::to_string(folders), 9) + " dir(s)  " +
                    right_aligned(grouped(listing.free_bytes), 16) + " bytes free");
    return lines;
}

void ShowPaged(Session& session, const std::vector<std::string>& lines) {
    Console& console = session.console;
    int on_page = 0;
    for (const std::string& line : lines) {
        if (on_page == lines_per_page) {
            console.print(continue_prompt);
            console.wait_key();
            console.line_end();
            on_page = 0;
        }
        console.print_line(line);
        ++on_page;
    }
}

void ShowWideListing(Session& session, std::string_view path) {
    const auto listing = read_listing(path);
    if (const auto* message = std::get_if<std::string>(&listing)) {
        session.console.print_line(*message);
        return;
    }
    ShowPaged(session, wide_listing_lines(std::get<FolderListing>(listing)));
}

}  // namespace cobaltine
