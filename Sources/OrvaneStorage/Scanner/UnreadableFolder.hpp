#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Why a folder that a scan could not read stays closed, worked out from its owner and mode.
// The decision looks at the permission bits only: the administrator reads every folder
// whatever they say, so a folder is called root-only or another user's by what it allows
// an ordinary account, not by whether the process at hand happened to read it.
namespace orvane {

enum class UnreadableReason {
    // Its owner is another ordinary account and its mode lets no one else list it.
    anotherUser,
    // Its owner is root and its mode lets no one else list it.
    onlyRoot,
    // The viewer owns it, yet its mode keeps even its owner out.
    ownerLockedOut,
    // Its mode would let the viewer in: something beyond the permission bits (an access
    // list, a security module, a change since the scan) kept it closed.
    notByPermissions,
    // It is no longer there.
    gone,
};

// A folder's owner, group and permission bits, as `stat` reports them.
struct FolderPermissions {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// The rule: why `viewer`, a member of `viewerGroups`, cannot list a folder with these
// permissions (listing needs both read and search permission).
UnreadableReason unreadableReason(const FolderPermissions& folder, uid_t viewer,
                                  const std::vector<gid_t>& viewerGroups);

struct UnreadableFolder {
    std::string path;
    UnreadableReason reason = UnreadableReason::notByPermissions;

    friend bool operator==(const UnreadableFolder&, const UnreadableFolder&) = default;
};

// Looks at `path` as it is now (without following a last symbolic link) and applies the rule.
UnreadableFolder inspectUnreadableFolder(const std::string& path, uid_t viewer,
                                         const std::vector<gid_t>& viewerGroups);

// The calling process's real user and its groups, the viewer for the two functions above.
uid_t currentViewer();
std::vector<gid_t> currentViewerGroups();

} // namespace orvane
