#include "services/file_errors.hpp"

#include <cerrno>

#include "services/failure.hpp"

namespace cobaltine {

const char* file_failure_text(int error_number) {
    switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return failure_text::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return failure_text::path_file_access_error;
    case EROFS:
    case EAGAIN:  // a lock held by another program
        return failure_text::permission_denied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return failure_text::disk_full;
    case EMFILE:
    case ENFILE: return failure_text::too_many_files;
    case ENAMETOOLONG: return failure_text::bad_file_name;
    case ENOMEDIUM: return failure_text::disk_not_ready;
    default: return failure_text::device_io_error;
    }
}

FailureKind file_failure_kind(int error_number) {
    switch (error_number) {
    case EACCES:
    case EPERM:
    case EROFS: return FailureKind::permission;
    case EAGAIN:
    case ETXTBSY: return FailureKind::in_use;
    case EIO: return FailureKind::io;
    default: return FailureKind::file;
    }
}

void fail_file(int error_number, std::string place) {
    fail(file_failure_kind(error_number), file_failure_text(error_number), std::move(place));
}

}  // namespace cobaltine
