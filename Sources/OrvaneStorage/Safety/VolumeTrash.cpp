/*
 * Matches trash folders against the volumes mounted at the moment, in both directions. Listing
 * walks the mount table, drops mounts by type, repetition and read-only state, then tests the two
 * possible folders at each top. Looking up a path runs the other way: its shape yields a candidate
 * folder, and only then are the mount table and the disk asked about it. Both ways share the same
 * folder tests, so they agree on owner, sticky bit and links. A folder that cannot be examined
 * counts as no trash, not as an error.
 */
#include "OrvaneStorage/Safety/VolumeTrash.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/MountTable.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>

namespace orvane {

namespace {

// The kernel's own file systems and images that are read-only by design: nobody discards
// anything there.
bool isPseudoFileSystem(std::string_view type) {
    static constexpr std::array<std::string_view, 23> pseudo{
        "proc",       "sysfs",   "devtmpfs",   "devpts",    "cgroup",      "cgroup2",
        "securityfs", "debugfs", "tracefs",    "configfs",  "fusectl",     "mqueue",
        "hugetlbfs",  "pstore",  "bpf",        "autofs",    "binfmt_misc", "nsfs",
        "efivarfs",   "ramfs",   "rpc_pipefs", "selinuxfs", "squashfs"};
    return std::find(pseudo.begin(), pseudo.end(), type) != pseudo.end();
}

// A server that stopped answering stalls every look at its volume, and the list with it.
bool isNetworkFileSystem(std::string_view type) {
    static constexpr std::array<std::string_view, 11> network{
        "nfs", "nfs4", "cifs",       "smb3",        "smbfs",    "ceph",
        "9p",  "afs",  "fuse.sshfs", "fuse.rclone", "glusterfs"};
    return std::find(network.begin(), network.end(), type) != network.end();
}

// Where a user's trash may lie.
bool mayHoldTrash(std::string_view type) {
    // Types match by their whole name, so one found in neither list, such as another FUSE type,
    // counts as able to hold trash.
    return !isPseudoFileSystem(type) && !isNetworkFileSystem(type);
}

std::string ownFolderName(uid_t uid) {
    return ".Trash-" + std::to_string(uid);
}

std::optional<struct stat> linkStatus(const std::string& path) {
    struct stat status {};
    // lstat describes a link itself and not its target, so a link fails the S_ISDIR tests of the
    // callers. A missing path and a forbidden one both give none.
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

// A real folder (no link) that `uid` owns.
bool isOwnFolder(const std::string& path, uid_t uid) {
    const auto status = linkStatus(path);
    return status && S_ISDIR(status->st_mode) && status->st_uid == uid;
}

// The user's own ".Trash-<uid>" at the volume's top folder, when it passes the checks.
std::optional<std::string> ownTrash(const std::string& top, uid_t uid) {
    std::string folder = PathUtil::join(top, ownFolderName(uid));
    return isOwnFolder(folder, uid) ? std::optional(std::move(folder)) : std::nullopt;
}

// The user's folder in the volume's shared ".Trash", when the shared folder has the sticky
// bit and neither is a link.
std::optional<std::string> sharedTrash(const std::string& top, uid_t uid) {
    const std::string shared = PathUtil::join(top, ".Trash");
    const auto status = linkStatus(shared);
    if (!status || !S_ISDIR(status->st_mode) || (status->st_mode & S_ISVTX) == 0) {
        return std::nullopt;
    }
    std::string folder = PathUtil::join(shared, std::to_string(uid));
    return isOwnFolder(folder, uid) ? std::optional(std::move(folder)) : std::nullopt;
}

bool isReadOnly(const std::string& top) {
    struct statvfs status {};
    // A failing statvfs counts as writable, which leaves the decision to the folder checks.
    return ::statvfs(top.c_str(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}

std::string mountTable() {
    return platform::SystemFiles::read(platform::MountTable::path).value_or("");
}

} // namespace

std::vector<VolumeTrash> VolumeTrash::ofUser(uid_t uid) {
    return ofUser(uid, mountTable());
}

std::vector<VolumeTrash> VolumeTrash::ofUser(uid_t uid, std::string_view mountinfo) {
    std::vector<VolumeTrash> found;
    std::set<std::string> tops;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const platform::MountTable::Mount& mount : platform::MountTable::mounts(mountinfo)) {
        // The type is tested first, so statvfs is not called on a network share that could stall.
        // A filtered type also stays out of `tops`: with an autofs entry and a real volume on the
        // same point, the volume is still looked at.
        if (!mayHoldTrash(mount.fileSystem) || !tops.insert(mount.mountPoint).second ||
            isReadOnly(mount.mountPoint)) {
            continue;
        }
        for (auto folder : {ownTrash(mount.mountPoint, uid), sharedTrash(mount.mountPoint, uid)}) {
            if (!folder) {
                continue;
            }
            const auto files = linkStatus(PathUtil::join(*folder, "files"));
            const auto status = linkStatus(*folder);
            // `seen` is filled last, so only a folder that passed the other tests is remembered. A
            // volume bound at /mnt/a and /mnt/b shows the same device and inode twice, and the
            // second is dropped.
            if (!files || !S_ISDIR(files->st_mode) || !status ||
                !seen.emplace(status->st_dev, status->st_ino).second) {
                continue;
            }
            found.push_back(VolumeTrash(mount.mountPoint, std::move(*folder)));
        }
    }
    return found;
}

std::optional<VolumeTrash> VolumeTrash::holding(std::string_view path, uid_t uid) {
    const std::optional<std::string> contents = contentsFolder(path, uid);
    if (!contents) {
        return std::nullopt;
    }
    const std::string folder = PathUtil::parent(*contents).value_or("/");
    const bool own = PathUtil::lastComponent(folder) == ownFolderName(uid);
    // For uid 1000, "/media/stick/.Trash-1000" lies one step below the top "/media/stick", while
    // "/media/stick/.Trash/1000" lies two steps below it.
    const std::string top =
        PathUtil::parent(own ? folder : PathUtil::parent(folder).value_or("/")).value_or("/");
    const auto mount =
        platform::MountTable::holding(platform::MountTable::mounts(mountTable()), top);
    // The top must itself be a mount point: a folder named like a trash deeper inside a volume is
    // not that volume's trash.
    if (!mount || mount->mountPoint != top || !mayHoldTrash(mount->fileSystem)) {
        return std::nullopt;
    }
    const auto checked = own ? ownTrash(top, uid) : sharedTrash(top, uid);
    if (!checked || *checked != folder) {
        return std::nullopt;
    }
    return VolumeTrash(top, folder);
}

std::optional<std::string> VolumeTrash::contentsFolder(std::string_view path, uid_t uid) {
    // Asked of every path the rules meet: most hold no trash at all.
    if (path.empty() || path.front() != '/' || path.find("/.Trash") == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> names;
    // Names are views into `path`. Without a further slash, `min` turns npos into the rest's
    // length, so the last name ends the loop; a trailing slash adds no empty name.
    for (std::string_view rest = path.substr(1); !rest.empty();) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        names.push_back(rest.substr(0, slash));
        rest.remove_prefix(std::min(slash + 1, rest.size()));
    }
    const std::string own = ownFolderName(uid);
    const std::string number = std::to_string(uid);
    const auto isContents = [&names](std::size_t index) {
        // The bounds test makes a path that ends at the trash folder itself no match.
        return index < names.size() && (names[index] == "files" || names[index] == "info");
    };
    // The leftmost match wins, so a trash folder that was itself discarded still belongs to the
    // outer one. With uid 1000, "/media/stick/.Trash-1000/files/a.txt" matches at index 2, `last`
    // becomes 3, and the names 0 to 3 are joined again.
    for (std::size_t index = 0; index < names.size(); ++index) {
        std::size_t last = 0;
        if (names[index] == own && isContents(index + 1)) {
            last = index + 1;
        } else if (names[index] == ".Trash" && index + 1 < names.size() &&
                   names[index + 1] == number && isContents(index + 2)) {
            last = index + 2;
        } else {
            continue;
        }
        std::string folder;
        for (std::size_t name = 0; name <= last; ++name) {
            folder += "/" + std::string(names[name]);
        }
        return folder;
    }
    return std::nullopt;
}

} // namespace orvane
