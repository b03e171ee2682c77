#pragma once
// A name typed at a prompt that the file service refuses does not end the program: the
// command shows the failure text where the cursor stands, sounds the Beep, waits for a key
// and returns, with every file as it was. Failures that are not about the name (a full disk
// while writing, too many open files) still end the program through the failure report.
#include <functional>
#include <string_view>

#include "services/failure.hpp"

namespace cobaltine {

struct Session;

inline constexpr const char* file_not_found_text = "File not found";

// Bad names, missing folders, no access, the file already open on another channel.
bool is_typed_name_failure(const Failure& failure);

// The text with a line end at the cursor, the Beep, WaitForKey.
void ShowTypedNameFailure(Session& session, std::string_view text);

// Runs open(); a typed-name failure is shown and gives false, any other failure is thrown.
bool OpenTypedName(Session& session, const std::function<void()>& open);

}  // namespace cobaltine
