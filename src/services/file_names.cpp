#include "services/file_names.hpp"

#include "services/cp437.hpp"
#include "services/failure.hpp"

namespace cobaltine {

namespace {

constexpr std::string_view temporary_marker = ".cobaltine-tmp-";
constexpr std::size_t unique_part = 6;          // mkstemp's XXXXXX
constexpr std::size_t longest_kept_name = 200;  // the temporary's name must stay under NAME_MAX

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view name) { return name.size() >= 2 && is_letter(name[0]) && name[1] == ':'; }

bool forbidden(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
    return std::string_view("\"+,;<=>[]|*?").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<const char*> file_name_problem(std::string_view name) {
    if (name.empty()) return failure_text::bad_file_name_or_number;
    if (has_drive(name)) name.remove_prefix(2);
    if (name.empty()) return failure_text::bad_file_name;
    for (char c : name)
        if (c == ':' || forbidden(c)) return failure_text::bad_file_name;
    return std::nullopt;
}

std::string host_path(std::string_view name) {
    if (has_drive(name)) name.remove_prefix(2);
    // Typed characters are code-page codes; the file system holds names in UTF-8.
    std::string path;
    for (const char code : name) cp437::append_utf8(path, cp437::character(static_cast<std::uint8_t>(code)));
    return path;
}

std::string directory_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string base_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string temporary_template(std::string_view target_path) {
    std::string base = base_name_of(target_path);
    if (base.size() > longest_kept_name) base.resize(longest_kept_name);
    std::string directory = directory_of(target_path);
    if (directory.back() != '/') directory += '/';
    return directory + "." + base + std::string(temporary_marker) + std::string(unique_part, 'X');
}

bool is_output_temporary(std::string_view file_name) {
    if (file_name.size() < 1 + 1 + temporary_marker.size() + unique_part || file_name.front() != '.') return false;
    const std::size_t marker = file_name.size() - unique_part - temporary_marker.size();
    if (file_name.substr(marker, temporary_marker.size()) != temporary_marker) return false;
    for (char c : file_name.substr(file_name.size() - unique_part))
        if (!is_letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

}  // namespace cobaltine
