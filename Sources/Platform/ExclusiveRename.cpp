/*
 * Moves an entry to a name that must be free, trying the kernel's exclusive rename first and
 * falling back by the kind of the source. Folders go over an empty placeholder; other entries are
 * linked and unlinked, or use a placeholder where links are not supported. Steps that undo a
 * failed move keep the errno of the failure.
 */
#include "Platform/ExclusiveRename.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {

namespace {

// Errors of linkat that say the file system keeps no second names, not that the name is
// taken or the move impossible.
bool linksUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Takes `toName` with an empty placeholder of the source's kind, then renames over it.
int renameOverPlaceholder(const EntryCalls& calls, int fromDirFD, const char* fromName, int toDirFD,
                          const char* toName, bool isFolder) {
    // mkdir, like O_EXCL below, fails with EEXIST when the name is taken, so nothing that was
    // already there is renamed over.
    if (isFolder) {
        if (calls.mkdirat(toDirFD, toName, 0700) != 0) {
            return -1;
        }
    } else {
        const int placeholder =
            ::openat(toDirFD, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (placeholder < 0) {
            return -1;
        }
        ::close(placeholder);
    }
    if (calls.renameat(fromDirFD, fromName, toDirFD, toName) != 0) {
        // Saved because the removal may overwrite errno, and the caller needs the reason the
        // rename failed.
        const int error = errno;
        calls.unlinkat(toDirFD, toName, isFolder ? AT_REMOVEDIR : 0);
        errno = error;
        return -1;
    }
    return 0;
}

} // namespace

int exclusiveRename(const EntryCalls& calls, int fromDirFD, const char* fromName, int toDirFD,
                    const char* toName) {
    if (calls.renameExclusive(fromDirFD, fromName, toDirFD, toName) == 0) {
        return 0;
    }
    // Only EINVAL leads to the fallback; EEXIST, EXDEV and the rest are final answers.
    if (errno != EINVAL) {
        return -1;
    }
    struct stat source {};
    if (::fstatat(fromDirFD, fromName, &source, AT_SYMLINK_NOFOLLOW) != 0) {
        return -1;
    }
    // Folders cannot have hard links, so they go straight to the placeholder.
    if (S_ISDIR(source.st_mode)) {
        return renameOverPlaceholder(calls, fromDirFD, fromName, toDirFD, toName, true);
    }
    if (calls.linkat(fromDirFD, fromName, toDirFD, toName) == 0) {
        if (calls.unlinkat(fromDirFD, fromName, 0) == 0) {
            return 0;
        }
        const int error = errno;
        // The old name could not be removed, so the new one is taken back and the file does not
        // stay under both.
        calls.unlinkat(toDirFD, toName, 0);
        errno = error;
        return -1;
    }
    if (!linksUnsupported(errno)) {
        return -1;
    }
    return renameOverPlaceholder(calls, fromDirFD, fromName, toDirFD, toName, false);
}

} // namespace orvane::platform
