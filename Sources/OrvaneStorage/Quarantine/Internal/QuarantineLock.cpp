/*
 * Takes the file lock first and raises the database's synchronisation only once it is held.
 * Failure is kept in failure_ instead of thrown, so the caller must ask held() before it changes
 * anything.
 */
#include "OrvaneStorage/Quarantine/Internal/QuarantineLock.hpp"

#include "OrvaneCore/Application/LockFileError.hpp"
#include "Platform/ErrorMessage.hpp"

#include <cerrno>

namespace orvane {

QuarantineLock::QuarantineLock(const std::filesystem::path& dataRoot,
                               const platform::EntryCalls& calls, Database& db)
    : db_(db) {
    const std::string path = (dataRoot / "quarantine.lock").string();
    platform::LockFileOpening opening = calls.openLockFile(path, 0600);
    fd_ = std::move(opening.descriptor);
    if (!fd_) {
        failure_ = "The quarantine could not be locked. " + LockFileError::sentence(path, opening);
        return;
    }
    if (calls.lockExclusive(fd_.get()) != 0) {
        failure_ = "The quarantine could not be locked: " + platform::errorMessage(errno) + ".";
        fd_.reset();
        return;
    }
    try {
        db_.execute("PRAGMA synchronous=FULL");
    } catch (...) {
        // The rows are still written; only their durability on power loss is weaker.
    }
}

// The body runs before the members are destroyed, so NORMAL is restored while the lock is still
// held. Without the lock the setting was never raised and is left alone.
QuarantineLock::~QuarantineLock() {
    if (!failure_) {
        try {
            db_.execute("PRAGMA synchronous=NORMAL");
        } catch (...) {
        }
    }
}

} // namespace orvane
