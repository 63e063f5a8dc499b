/*
 * Deletes a folder tree in two stages: the general removal first and, if the name is still there,
 * a loop that empties one folder at a time and removes it from its parent. The loop keeps the
 * names of its path rather than open descriptors, so neither the stack nor the descriptor limit
 * bounds the depth. A failure ends it with false and leaves the rest in place.
 */
#include "OrvaneStorage/Archive/Internal/WorkingFolderRemoval.hpp"

#include "OrvaneStorage/Quarantine/TreeRemoval.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemFiles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::archive_detail {

namespace {

using platform::FileDescriptor;

FileDescriptor openFolder(int dirFD, const char* name) {
    return FileDescriptor(::openat(dirFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Only ENOENT proves absence; another error, such as EACCES, counts as still there.
bool isGone(int dirFD, const std::string& name) {
    struct stat status {};
    return ::fstatat(dirFD, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Empties and removes the tree below `top` without recursion: down to a folder with no
// subfolder, then up again through "..", checked to be the folder the name came from.
bool removeDeepTree(int dirFD, const std::string& name) {
    struct stat topStatus {};
    if (::fstatat(dirFD, name.c_str(), &topStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(topStatus.st_mode)) {
        return false;
    }
    FileDescriptor current = openFolder(dirFD, name.c_str());
    std::vector<std::string> below; // the names from the top down to `current`
    while (current) {
        ::fchmod(current.get(), 0700);
        const auto names = platform::SystemFiles::entries(current.get());
        if (!names) {
            return false;
        }
        // Only the first subfolder is kept, as the folder is listed again after each climb. With a
        // file and the subfolders "a" and "b", the first pass deletes the file and enters "a", the
        // second enters "b", and the third finds nothing and climbs.
        std::optional<std::string> subfolder;
        for (const std::string& entry : *names) {
            struct stat status {};
            if (::fstatat(current.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                return false;
            }
            if (!S_ISDIR(status.st_mode)) {
                if (::unlinkat(current.get(), entry.c_str(), 0) != 0 && errno != ENOENT) {
                    return false;
                }
            } else if (status.st_dev != topStatus.st_dev) {
                return false; // another volume mounted inside: left alone
            } else if (!subfolder) {
                subfolder = entry;
            }
        }
        if (subfolder) {
            FileDescriptor next = openFolder(current.get(), subfolder->c_str());
            if (!next) {
                return false;
            }
            below.push_back(std::move(*subfolder));
            current = std::move(next);
            continue;
        }
        if (below.empty()) {
            break;
        }
        struct stat emptied {};
        FileDescriptor up = openFolder(current.get(), "..");
        struct stat named {};
        // Inode and device must both agree, so the name removed is the folder just emptied.
        if (!up || ::fstat(current.get(), &emptied) != 0 ||
            ::fstatat(up.get(), below.back().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_ino != emptied.st_ino || named.st_dev != emptied.st_dev ||
            ::unlinkat(up.get(), below.back().c_str(), AT_REMOVEDIR) != 0) {
            return false;
        }
        below.pop_back();
        current = std::move(up);
    }
    current.reset();
    return ::unlinkat(dirFD, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

bool removeWorkingFolder(int dirFD, const std::string& name) noexcept {
    try {
        // What counts is whether the name is gone afterwards, not what this call reports.
        TreeRemoval().remove(dirFD, name);
        return isGone(dirFD, name) || removeDeepTree(dirFD, name);
    } catch (...) {
        // An exception, from a failed allocation say, would otherwise end the process, as the
        // function is noexcept.
        return false;
    }
}

} // namespace orvane::archive_detail
