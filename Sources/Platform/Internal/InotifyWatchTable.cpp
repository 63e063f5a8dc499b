#include "Platform/Internal/InotifyWatchTable.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/TableDirectoryStream.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvane::platform {
namespace {

// Whether the subfolder `name` of the open folder `dirFD` (on device `folderDevice`) is the
// root of another mount: another device, or a mount root on the same one (a bind mount).
bool isMountBoundary(const SystemCalls& calls, int dirFD, const char* name, dev_t folderDevice) {
    struct statx info {};
    if (calls.statx(dirFD, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO,
                    &info) != 0) {
        return false; // gone or unreadable: its own add reports what matters
    }
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return true;
    }
    return makedev(info.stx_dev_major, info.stx_dev_minor) != folderDevice;
}

} // namespace

// The names of the subfolders of `folder` on its own volume, read without following a
// link at any step; a folder where another volume is mounted is left out, as a scan does
// not enter it. Empty when the folder cannot be opened or read: its watch, if any, still
// reports.
std::vector<std::string> InotifyWatchTable::subfolders(const std::string& folder) const {
    std::vector<std::string> names;
    FileDescriptor fd(
        calls_->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat own {};
    if (!fd || calls_->fstat(fd.get(), &own) != 0) {
        return names;
    }
    const int dirFD = fd.get();
    const TableDirectoryStream stream(*calls_, fd.release());
    if (!stream) {
        return names;
    }
    while (const dirent* entry = calls_->readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = calls_->fstatat(dirFD, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        if (isFolder && !isMountBoundary(*calls_, dirFD, entry->d_name, own.st_dev)) {
            names.push_back(name);
        }
    }
    return names;
}

std::uint32_t inotifyFolderMask() {
    return IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
}

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

InotifyWatchTable::InotifyWatchTable(int inotifyFD, AddWatch addWatch,
                                     std::shared_ptr<const SystemCalls> calls)
    : fd_(inotifyFD), addWatch_(std::move(addWatch)), calls_(std::move(calls)) {}

int InotifyWatchTable::add(const std::string& folder) {
    const int watch = addWatch_(fd_, folder.c_str(), inotifyFolderMask());
    if (watch < 0) {
        return errno != 0 ? errno : EIO;
    }
    // The same folder reached again (a second root inside the first) keeps one descriptor.
    const auto old = paths_.find(watch);
    if (old != paths_.end() && old->second != folder) {
        watches_.erase(old->second);
    }
    paths_[watch] = folder;
    watches_[folder] = watch;
    return 0;
}

std::vector<InotifyWatchTable::Refusal> InotifyWatchTable::addTree(const std::string& folder,
                                                                   bool missingIsRefusal) {
    std::vector<Refusal> refusals;
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        std::string current = std::move(pending.back());
        pending.pop_back();
        errno = 0;
        if (const int error = add(current); error != 0) {
            const bool vanished = error == ENOENT || error == ENOTDIR;
            if (!vanished || (current == folder && missingIsRefusal)) {
                refusals.push_back({current, error});
            }
            continue;
        }
        for (const std::string& name : subfolders(current)) {
            pending.push_back(childPath(current, name));
        }
    }
    return refusals;
}

void InotifyWatchTable::drop(int watch, const std::string& folder) {
    ::inotify_rm_watch(fd_, watch);
    paths_.erase(watch);
    watches_.erase(folder);
}

void InotifyWatchTable::removeTree(const std::string& folder) {
    if (const auto exact = watches_.find(folder); exact != watches_.end()) {
        drop(exact->second, exact->first);
    }
    // Below a folder: after folder + "/" and before folder + "0", "0" following "/".
    const bool everything = folder == "/";
    auto it = everything ? watches_.begin() : watches_.lower_bound(folder + "/");
    const std::string end = folder + "0";
    while (it != watches_.end() && (everything || it->first < end)) {
        const int watch = it->second;
        ::inotify_rm_watch(fd_, watch);
        paths_.erase(watch);
        it = watches_.erase(it);
    }
}

void InotifyWatchTable::forget(int watch) {
    const auto it = paths_.find(watch);
    if (it == paths_.end()) {
        return;
    }
    if (const auto byPath = watches_.find(it->second);
        byPath != watches_.end() && byPath->second == watch) {
        watches_.erase(byPath);
    }
    paths_.erase(it);
}

std::optional<std::string> InotifyWatchTable::pathOf(int watch) const {
    const auto it = paths_.find(watch);
    if (it == paths_.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace orvane::platform
