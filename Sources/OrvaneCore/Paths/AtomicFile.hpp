#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace orvane::AtomicFile {

// Replaces `file` with `contents` so that a reader sees the old file or the new one, never a
// part: the bytes go into a new file beside it, created with `mode` (the umask does not
// widen or narrow it), flushed to the disk and renamed over `file`; then the folder is
// flushed. A symbolic link at `file` is replaced, not followed.
// Contract: on success answers no error; on failure answers the error of the step that
// failed, `file` is as it was and nothing is left beside it.
std::error_code write(const std::filesystem::path& file, std::string_view contents, mode_t mode);

} // namespace orvane::AtomicFile
