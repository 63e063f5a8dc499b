/*
 * Fills the EntryCalls table with the system's own calls. real builds a fresh table that a caller
 * may alter member by member, while shared hands out one constant table for the whole process.
 * Except for the lock, which is retried, the calls pass straight through with their result and
 * errno.
 */
#include "Platform/EntryCalls.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {

EntryCalls EntryCalls::real() {
    EntryCalls calls;
    calls.renameExclusive = [](int fromDirFD, const char* fromName, int toDirFD,
                               const char* toName) {
        return ::renameat2(fromDirFD, fromName, toDirFD, toName, RENAME_NOREPLACE);
    };
    calls.renameat = [](int fromDirFD, const char* fromName, int toDirFD, const char* toName) {
        return ::renameat(fromDirFD, fromName, toDirFD, toName);
    };
    calls.linkat = [](int fromDirFD, const char* fromName, int toDirFD, const char* toName) {
        return ::linkat(fromDirFD, fromName, toDirFD, toName, 0);
    };
    calls.unlinkat = [](int dirFD, const char* name, int flags) {
        return ::unlinkat(dirFD, name, flags);
    };
    calls.mkdirat = [](int dirFD, const char* name, mode_t mode) {
        return ::mkdirat(dirFD, name, mode);
    };
    calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.lockExclusive = [](int fd) {
        int result = 0;
        // A signal can interrupt the wait for the lock; only that case is tried again, and other
        // errors go back to the caller.
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        return result;
    };
    calls.openLockFile = [](const std::string& path, mode_t mode) {
        // The namespace is spelled out because the plain name would find the member of the same
        // name.
        return platform::openLockFile(path, O_RDWR | O_CREAT, mode);
    };
    return calls;
}

const std::shared_ptr<const EntryCalls>& EntryCalls::shared() {
    // Built on the first call; the language makes that initialisation happen once even when
    // threads arrive together.
    static const std::shared_ptr<const EntryCalls> table =
        std::make_shared<const EntryCalls>(real());
    return table;
}

} // namespace orvane::platform
