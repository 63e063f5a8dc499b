/*
 * Reaches files through directory descriptors, with every system call going through a replaceable
 * table. openDirectory walks down from "/" one component at a time, openParent uses it to stop one
 * level short, and identity can then examine the remaining name relative to that descriptor.
 * Failed opens throw a Failure with the path and error number, whereas identity and freeBytes
 * return none and raiseDescriptorLimit simply leaves the limit as it was.
 */
#include "OrvaneStorage/FileAccess/SafeFS.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileAttributes.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>

namespace orvane {

namespace {

constexpr std::uint64_t descriptorCeiling = 10240;

std::string describe(const std::string& path, int code, const std::string& whatFailed) {
    return repairedUTF8(whatFailed) + " (" + repairedUTF8(path) +
           "): " + platform::errorMessage(code);
}

} // namespace

// The base is initialised before the members, so describe reads both strings before they are moved
// from.
SafeFS::Failure::Failure(std::string path, int code, std::string whatFailed)
    : Error(describe(path, code, whatFailed)), path_(std::move(path)), code_(code),
      whatFailed_(std::move(whatFailed)) {}

SafeFS::SafeFS(std::shared_ptr<const platform::SystemCalls> calls) : calls_(std::move(calls)) {}

SafeFS::SafeFS(platform::SystemCalls calls)
    : calls_(std::make_shared<const platform::SystemCalls>(std::move(calls))) {}

platform::FileDescriptor SafeFS::openSubfolder(int parentFD, const char* name) const {
    return platform::FileDescriptor(calls_->openat(parentFD, name, folderOpenFlags));
}

// ENOTDIR covers a parent that is no longer a folder, and ELOOP is what an open that refuses links
// reports on meeting one.
bool SafeFS::meansGone(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ELOOP;
}

platform::FileDescriptor SafeFS::openDirectory(std::string_view path) const {
    const std::optional<std::string> normalized = PathUtil::normalize(path);
    if (!normalized) {
        throw Failure(std::string(path), EINVAL, "not an absolute normalised path");
    }
    platform::FileDescriptor current(calls_->open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) {
        throw Failure("/", errno, "open");
    }
    // For "/a/b" the loop opens "a" and then "b" inside it. For "/" it does not run, and the root
    // descriptor is returned.
    std::size_t start = 1;
    while (start < normalized->size()) {
        std::size_t end = normalized->find('/', start);
        if (end == std::string::npos) {
            end = normalized->size();
        }
        const std::string component = normalized->substr(start, end - start);
        platform::FileDescriptor next = openSubfolder(current.get(), component.c_str());
        // errno must be saved before the move, because closing the previous descriptor may
        // overwrite it.
        const int error = errno;
        current = std::move(next); // the previous descriptor is closed whatever the outcome
        if (!current) {
            throw Failure(std::string(path), error,
                          "cannot open component '" + component + "' without following links");
        }
        start = end + 1;
    }
    return current;
}

SafeFS::Parent SafeFS::openParent(std::string_view path) const {
    const std::optional<std::string> normalized = PathUtil::normalize(path);
    if (!normalized || *normalized == "/") {
        throw Failure(std::string(path), EINVAL, "no parent");
    }
    Parent result;
    // For "/a/b" the descriptor is that of "/a" and the name is "b". The last component is neither
    // opened nor checked, so it need not exist.
    result.fd = openDirectory(PathUtil::parent(*normalized).value_or("/"));
    result.name = PathUtil::lastComponent(*normalized);
    return result;
}

std::optional<SafeFS::Examined> SafeFS::identity(int dirFD, std::string_view name) const {
    // A string_view need not end in a null byte, which the system call requires.
    const std::string terminated(name);
    struct stat status {};
    // With this flag a link is described itself, not its target, so isSymlink can be true. Any
    // error gives none, not just a missing entry.
    if (calls_->fstatat(dirFD, terminated.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    const platform::FileAttributes attributes = platform::attributesFromStat(status);
    Examined examined;
    examined.identity.key.dev = attributes.device;
    examined.identity.key.inode = attributes.inode;
    examined.identity.isDirectory = attributes.type == platform::FileType::directory;
    examined.isSymlink = attributes.type == platform::FileType::symbolicLink;
    examined.size = attributes.size;
    examined.allocated = attributes.allocated;
    return examined;
}

std::optional<std::int64_t> SafeFS::freeBytes(std::string_view path) const {
    const std::string terminated(path);
    struct statvfs status {};
    if (calls_->statvfs(terminated.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // f_frsize is the unit of the block counts (f_bsize is only the preferred I/O size).
    const std::uint64_t blocks = status.f_bavail;
    const std::uint64_t unit = status.f_frsize;
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Dividing first detects a product beyond the signed range without overflowing; such a volume
    // is reported as the largest value. A zero unit skips the division and gives 0.
    if (unit != 0 && blocks > top / unit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * unit);
}

void SafeFS::raiseDescriptorLimit(std::uint64_t wanted) const {
    struct rlimit limit {};
    if (calls_->getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    if (limit.rlim_cur >= wanted) { // RLIM_INFINITY is the largest value
        return;
    }
    // With a current limit of 256, a maximum of 4096 and 8192 wanted, the result is 4096. A limit
    // already above the ceiling is left alone by the check below.
    const rlim_t raised = std::min<std::uint64_t>(
        {wanted, static_cast<std::uint64_t>(limit.rlim_max), descriptorCeiling});
    if (raised <= limit.rlim_cur) {
        return; // never lower
    }
    struct rlimit updated = limit;
    updated.rlim_cur = raised;
    // The result is ignored: on failure the process goes on with its old limit.
    calls_->setrlimit(RLIMIT_NOFILE, &updated);
}

} // namespace orvane
