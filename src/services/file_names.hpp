#pragma once
// File names as the program takes them: the characters a name cannot hold, an optional
// leading drive letter (there is one drive here, so it is dropped), and the names of the
// temporaries that output channels write before renaming them over their target.
#include <optional>
#include <string>
#include <string_view>

namespace cobaltine {

// The failure text for a name that cannot name a file, nullopt when the name is usable.
std::optional<const char*> file_name_problem(std::string_view name);

// The path to open: the name without its drive letter, in UTF-8 (the characters the typed
// codes stand for, as the screen showed them).
std::string host_path(std::string_view name);

// The directory part of a path ("." when it has none) and its last component.
std::string directory_of(std::string_view path);
std::string base_name_of(std::string_view path);

// ".<name>.cobaltine-tmp-XXXXXX", a template for mkstemp, in the target's directory.
std::string temporary_template(std::string_view target_path);
bool is_output_temporary(std::string_view file_name);

}  // namespace cobaltine
