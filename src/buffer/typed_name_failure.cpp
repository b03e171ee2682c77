#include "buffer/typed_name_failure.hpp"

#include "app/menu_regions.hpp"
#include "app/session.hpp"

namespace cobaltine {

bool is_typed_name_failure(const Failure& failure) {
    static constexpr const char* name_texts[] = {
        failure_text::bad_file_name_or_number, failure_text::bad_file_name,     failure_text::path_not_found,
        failure_text::path_file_access_error,  failure_text::permission_denied, failure_text::file_already_open,
    };
    for (const char* text : name_texts)
        if (failure.text() == text) return true;
    return false;
}

void ShowTypedNameFailure(Session& session, std::string_view text) {
    session.console.print_line(text);
    session.speaker.beep();
    WaitForKey(session);
}

bool OpenTypedName(Session& session, const std::function<void()>& open) {
    try {
        open();
        return true;
    } catch (const Failure& failure) {
        if (!is_typed_name_failure(failure)) throw;
        ShowTypedNameFailure(session, failure.text());
        return false;
    }
}

}  // namespace cobaltine
