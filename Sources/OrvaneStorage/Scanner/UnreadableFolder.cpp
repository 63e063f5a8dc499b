#include "OrvaneStorage/Scanner/UnreadableFolder.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr mode_t listable(mode_t read, mode_t search) {
    return read | search;
}

bool allows(mode_t mode, mode_t bits) {
    return (mode & bits) == bits;
}

} // namespace

UnreadableReason unreadableReason(const FolderPermissions& folder, uid_t viewer,
                                  const std::vector<gid_t>& viewerGroups) {
    // The first class that matches the viewer decides, as the kernel does: owner, then
    // group, then everyone else.
    mode_t needed = listable(S_IROTH, S_IXOTH);
    if (folder.owner == viewer) {
        needed = listable(S_IRUSR, S_IXUSR);
    } else if (std::find(viewerGroups.begin(), viewerGroups.end(), folder.group) !=
               viewerGroups.end()) {
        needed = listable(S_IRGRP, S_IXGRP);
    }
    if (allows(folder.mode, needed)) {
        return UnreadableReason::notByPermissions;
    }
    if (folder.owner == viewer) {
        return UnreadableReason::ownerLockedOut;
    }
    return folder.owner == 0 ? UnreadableReason::onlyRoot : UnreadableReason::anotherUser;
}

UnreadableFolder inspectUnreadableFolder(const std::string& path, uid_t viewer,
                                         const std::vector<gid_t>& viewerGroups) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return {path, UnreadableReason::gone};
    }
    const FolderPermissions folder{status.st_uid, status.st_gid, status.st_mode & 07777};
    return {path, unreadableReason(folder, viewer, viewerGroups)};
}

uid_t currentViewer() {
    return ::getuid();
}

std::vector<gid_t> currentViewerGroups() {
    std::vector<gid_t> groups{::getgid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(count));
        const int read = ::getgroups(count, more.data());
        if (read > 0) {
            groups.insert(groups.end(), more.begin(), more.begin() + read);
        }
    }
    return groups;
}

} // namespace orvane
