/*
 * Moves a prepared extraction out of its hidden working folder to its place beside the archive,
 * and cleans up. The two trees are walked together: what the destination lacks is renamed in,
 * folders on both sides are merged, and a differing item is kept or displaced as the policy says.
 * Then the working folder is removed, folder times are restored once no more items will be moved
 * in, and the archive is deleted only if it was extracted whole, without problems or kept
 * differences, and every entry is found in place. A failed item is noted in the shared result and
 * the walk goes on.
 */
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"

#include "OrvaneStorage/Archive/Internal/ExtractedItems.hpp"
#include "OrvaneStorage/Archive/Internal/WorkingFolderRemoval.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileSystemType.hpp"
#include "Platform/MountTable.hpp"
#include "Platform/QuotedName.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <set>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::ZrkArchive {

namespace {

using platform::quoted;

using platform::FileDescriptor;

// "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    // Without a slash, rfind returns npos, and adding 1 wraps to 0, so the whole text is the name.
    return path.substr(path.rfind('/') + 1);
}

// A rename changes the folder's list of names, not the item, so it is the folder that has to be
// written out.
void syncFolder(const std::string& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

// Renames without replacing, also where the file system takes no rename flags (exFAT and FAT
// through FUSE): there the name is taken by a placeholder first.
int renameExclusively(const std::string& from, const std::string& to) {
    return platform::exclusiveRename(*platform::EntryCalls::shared(), AT_FDCWD, from.c_str(),
                                     AT_FDCWD, to.c_str());
}

// Moves the prepared items into place, item by item, and keeps what it did.
class Placing {
public:
    Placing(const Prepared& prepared, ConflictPolicy policy, const Displace& displace,
            FinishResult& result)
        : prepared_(prepared), policy_(policy), displace_(displace), result_(result),
          foldersMoveWhole_(platform::keepsFolderContentsOnRename(
              platform::MountTable::fileSystemTypeOf(prepared.destination))) {}

    // Places one item and, for folders, recurses. `rel` is the path from the destination,
    // beginning with the root's name; it serves for reports and must match the keys of
    // conflictTypes.
    void merge(const std::string& from, const std::string& to, const std::string& rel) {
        const auto source = examined(from);
        // Nothing was extracted here. No problem is noted, but for a whole archive
        // everythingArrived still finds a listed entry missing.
        if (!source) {
            return;
        }
        const auto target = examined(to);
        if (!target) {
            if (S_ISDIR(source->st_mode) && !foldersMoveWhole_) {
                // Elsewhere a single rename brings a folder with all its contents, and only the
                // folder is listed as placed.
                placeFolderByItems(from, to, rel, *source);
            } else if (renameExclusively(from, to) == 0) {
                placed(rel, to);
            } else {
                result_.problems.push_back(
                    quoted(rel) + " could not be put in place: " + platform::errorMessage(errno));
            }
            return;
        }
        // The existing folder stays and is not listed as placed; only items inside it can be.
        if (S_ISDIR(source->st_mode) && S_ISDIR(target->st_mode)) {
            for (const auto& name : sortedNames(from)) {
                merge(from + "/" + name, to + "/" + name, rel + "/" + name);
            }
            return;
        }
        const auto sourceType = source->st_mode & S_IFMT;
        const auto targetType = target->st_mode & S_IFMT;
        // The types must agree first, because sameContent takes one type for both items. An equal
        // item stays as it is, and the extracted copy goes with the working folder.
        if (sourceType == targetType && sameContent(from, to, sourceType)) {
            return;
        }
        if (policy_ == ConflictPolicy::keepExisting) {
            // Not reported as a problem, yet enough to keep finish from deleting the archive.
            keptDifferent_ = true;
            return;
        }
        replace(from, to, rel, *source, targetType);
    }

    // Every item moved is in its folder on disk before the archive may go.
    void syncPlaced() const {
        for (const auto& folder : parents_) {
            syncFolder(folder);
        }
    }

    bool keptDifferent() const { return keptDifferent_; }

private:
    void placed(const std::string& rel, const std::string& to) {
        result_.placed.push_back(rel);
        // A set, so a folder that receives many items is synced once.
        parents_.insert(parentOf(to));
    }

    // A folder that the volume would empty if renamed (FAT through fusefat) is made at the
    // destination and filled item by item; it is listed once, as one moved whole would be.
    void placeFolderByItems(const std::string& from, const std::string& to, const std::string& rel,
                            const struct stat& source) {
        // Like the exclusive rename, mkdir fails if the name was taken in the meantime, so nothing
        // there is overwritten. The mask drops the file type and keeps the permission bits.
        if (::mkdir(to.c_str(), source.st_mode & 07777) != 0) {
            result_.problems.push_back(
                quoted(rel) + " could not be put in place: " + platform::errorMessage(errno));
            return;
        }
        const std::size_t before = result_.placed.size();
        for (const auto& name : sortedNames(from)) {
            merge(from + "/" + name, to + "/" + name, rel + "/" + name);
        }
        // Drops the entries the recursion added. With 3 items listed before and 5 placed inside,
        // the list goes from 8 back to 3, and then to 4 with the folder itself. The children's
        // parents stay noted for syncing.
        result_.placed.resize(before);
        placed(rel, to);
        // Needed when nothing was placed inside, since `placed` notes only the parent.
        parents_.insert(to);
    }

    // Every check that can refuse comes before displace_, so the existing item is not moved away
    // for a replacement already known to be impossible.
    void replace(const std::string& from, const std::string& to, const std::string& rel,
                 const struct stat& source, std::uint32_t targetType) {
        const auto problem = [&](const std::string& description) {
            result_.problems.push_back(quoted(rel) + " could not be replaced: " + description);
        };
        // The system never puts a folder in the place of a file; the file stays.
        if (S_ISDIR(source.st_mode)) {
            problem(platform::errorMessage(ENOTDIR));
            return;
        }
        const auto listed = prepared_.conflictTypes.find(rel);
        // If a regular file was listed as the conflict and a link stands there now, the link
        // stays. A path that was never listed as a conflict is refused too.
        if (listed == prepared_.conflictTypes.end() || listed->second != targetType) {
            problem("the item there changed after the extraction was prepared.");
            return;
        }
        if (!displace_) {
            problem("there is no place to keep the item that is there.");
            return;
        }
        // A returned text is the reason for a refusal; none means the name should now be free.
        if (const auto refused = displace_(to)) {
            problem(*refused);
            return;
        }
        // Still exclusive: an item that appeared under the name since then is not overwritten, and
        // the failure is reported.
        if (renameExclusively(from, to) == 0) {
            placed(rel, to);
        } else {
            problem(platform::errorMessage(errno));
        }
    }

    // This, displace_ and result_ are references to the caller's objects, which must outlive the
    // Placing.
    const Prepared& prepared_;
    ConflictPolicy policy_;
    const Displace& displace_;
    FinishResult& result_;
    std::set<std::string> parents_;
    bool keptDifferent_ = false;
    bool foldersMoveWhole_;
};

void removeWorkingFolder(const Prepared& prepared) {
    // The removal works from an open parent folder and a name, so the path is split here.
    const FileDescriptor destination(
        ::open(parentOf(prepared.staging).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (destination) {
        archive_detail::removeWorkingFolder(destination.get(), nameOf(prepared.staging));
    }
}

// The archived times of the folders covered and of those on the way to a selected path,
// deepest first; the access times stay.
void restoreFolderTimes(const Prepared& prepared) {
    // Moving items into a folder updates its modification time, so this has to run after all
    // placing.
    std::vector<Manifest::Entry> folders;
    for (const auto& entry : entries(prepared.manifest, prepared.selection)) {
        if (entry.t == Manifest::Kind::folder) {
            folders.push_back(entry);
        }
    }
    if (prepared.selection) {
        for (const auto& entry : prepared.manifest.entries) {
            const bool onTheWay =
                entry.t == Manifest::Kind::folder &&
                std::any_of(prepared.selection->begin(), prepared.selection->end(),
                            [&](const std::string& selected) {
                                // For the selection "a/b/c" this adds "a" and "a/b", which
                                // entries() leaves out. The slash keeps "a/b" from matching
                                // "a/bc".
                                return selected.starts_with(entry.p + "/");
                            });
            if (onTheWay) {
                folders.push_back(entry);
            }
        }
    }
    // Length is enough to order by depth here, as a path beneath another is always the longer one.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.p.size() > b.p.size(); });
    for (const auto& entry : folders) {
        // Rounds down also before 1970, so the fraction is never negative, as timespec requires:
        // -1.25 becomes -2 seconds and 750,000,000 nanoseconds.
        const double seconds = std::floor(entry.m);
        // A time no file system can hold is left as it is.
        if (!std::isfinite(entry.m) || seconds < -9.2e18 || seconds > 9.2e18) {
            continue;
        }
        const std::string path = prepared.destination + "/" + entry.p;
        const auto status = examined(path);
        // A file kept where the archive has a folder must not receive the folder's time.
        if (!status || !S_ISDIR(status->st_mode)) {
            continue;
        }
        const auto micro = static_cast<long>((entry.m - seconds) * 1'000'000);
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), micro * 1000}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// Looks at every entry, whatever the selection, so it is meaningful only for a whole extraction.
bool everythingArrived(const Prepared& prepared) {
    return std::all_of(prepared.manifest.entries.begin(), prepared.manifest.entries.end(),
                       [&](const Manifest::Entry& entry) {
                           const auto status = examined(prepared.destination + "/" + entry.p);
                           return status && arrivedAsListed(*status, entry);
                       });
}

} // namespace

FinishResult finish(const Prepared& prepared, ConflictPolicy policy, const Displace& displace) {
    FinishResult result;
    // Starting with the entries that were never extracted also keeps the archive from being
    // deleted when there are such entries.
    result.problems = prepared.problems;
    try {
        Placing placing(prepared, policy, displace, result);
        const std::string& root = prepared.manifest.root;
        placing.merge(prepared.staging + "/" + root, prepared.destination + "/" + root, root);
        // Also clears away the extracted copies that were not placed because an equal or kept item
        // stands at the destination.
        removeWorkingFolder(prepared);
        restoreFolderTimes(prepared);
        // The archive is the only other copy of what the destination kept in its place.
        if (prepared.whole() && result.problems.empty() && !placing.keptDifferent() &&
            everythingArrived(prepared)) {
            placing.syncPlaced();
            if (::unlink(prepared.archive.c_str()) == 0) {
                result.archiveDeleted = true;
                // The archive lay in this folder, so its removal is a change to this folder.
                syncFolder(prepared.destination);
            } else {
                result.problems.push_back(
                    "Everything was extracted, but the archive could not be deleted: " +
                    platform::errorMessage(errno));
            }
        }
    } catch (const std::exception& error) {
        // `result` lives outside the try block, so items placed before the exception stay listed.
        result.problems.push_back(std::string("Placing stopped: ") + error.what());
    }
    return result;
}

void discard(const Prepared& prepared) {
    try {
        removeWorkingFolder(prepared);
    } catch (...) {
        // The working folder stays hidden beside the archive.
    }
}

} // namespace orvane::ZrkArchive
