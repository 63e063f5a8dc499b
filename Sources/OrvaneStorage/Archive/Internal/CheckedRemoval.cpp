#include "OrvaneStorage/Archive/Internal/CheckedRemoval.hpp"

#include "OrvaneStorage/Archive/Internal/VolumeAnswer.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/QuotedName.hpp"
#include "Platform/WriteLease.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace orvane::ZrkArchive {

namespace {

using platform::quoted;

using platform::FileDescriptor;

// Two seconds: FAT stamps its modification times in steps of two.
constexpr std::int64_t coarsestClock = 2'000'000'000;

constexpr auto reportInterval = std::chrono::milliseconds(200);

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::int64_t nanoseconds(const struct timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string parentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool isWithin(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool sameObject(const struct stat& status, const CheckedObject& object) {
    return status.st_dev == object.device && status.st_ino == object.inode &&
           (status.st_mode & S_IFMT) == object.type;
}

// An entry of the item as it lies now: its folder, open, and its name there.
struct Place {
    int folderFD;
    std::string name;
};

class Removal {
public:
    explicit Removal(const RemovalPlan& plan) : plan_(plan) {
        for (const auto& entry : plan_.manifest.entries) {
            const auto checked = plan_.checked.find(entry.p);
            if (checked != plan_.checked.end() && readAgain(checked->second)) {
                toRead_ += checked->second.size;
            }
        }
    }

    std::vector<KeptObject> run() {
        const auto& entries = plan_.manifest.entries;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            remove(*entry);
        }
        closeWorkingFolder();
        return std::move(kept_);
    }

private:
    bool isFolderItem() const { return plan_.manifest.isFolder; }

    std::string onDisk(const std::string& path) const {
        return plan_.folder + "/" + plan_.onDiskName + path.substr(plan_.manifest.root.size());
    }

    bool holdsKept(const std::string& folder) const {
        return std::any_of(kept_.begin(), kept_.end(),
                           [&](const KeptObject& kept) { return isWithin(kept.path, folder); });
    }

    void keep(const std::string& path, std::string reason) {
        kept_.push_back({path, std::move(reason)});
    }

    void keepChanged(const std::string& path) {
        keep(path, quoted(path) + " changed after it was archived, so it was kept as it is now "
                                  "(the archive holds it as it was)");
    }

    static FileIdentity identityOf(const CheckedObject& object) {
        return FileIdentity{{static_cast<std::int64_t>(object.device), object.inode},
                            object.type == S_IFDIR};
    }

    // The change time the object should have now: the checked one, unless this removal took
    // another name of it since, which moved it.
    struct timespec expectedChange(const CheckedObject& object) const {
        const auto moved = movedChange_.find(identityOf(object));
        return moved == movedChange_.end() ? object.changed : moved->second;
    }

    bool isObject(const CheckedObject& object, const struct stat& status) const {
        return sameObject(status, object) && status.st_size == object.size &&
               sameTime(status.st_mtim, object.modified) &&
               sameTime(status.st_ctim, expectedChange(object));
    }

    bool readAgain(const CheckedObject& object) const {
        if (!S_ISREG(object.type)) {
            return false;
        }
        if (!plan_.changeTimeKept) {
            return true;
        }
        const std::int64_t latest =
            std::max(nanoseconds(object.changed), nanoseconds(object.modified));
        return latest >= nanoseconds(plan_.checkStarted) - coarsestClock;
    }

    // The open folder of the item at `path`, checked to be the folder the check saw; -1 when
    // it cannot be reached, its reason kept unless it is gone.
    int folder(const std::string& path) {
        if (const auto open = folders_.find(path); open != folders_.end()) {
            return open->second.get();
        }
        if (unreachable_.contains(path)) {
            return -1;
        }
        const auto place = placeOf(path);
        if (!place) {
            unreachable_.insert(path);
            return -1;
        }
        FileDescriptor fd(::openat(place->folderFD, place->name.c_str(), folderFlags));
        const int error = errno;
        struct stat status {};
        const auto checked = plan_.checked.find(path);
        if (fd && ::fstat(fd.get(), &status) == 0 && checked != plan_.checked.end() &&
            sameObject(status, checked->second)) {
            return folders_.emplace(path, std::move(fd)).first->second.get();
        }
        unreachable_.insert(path);
        struct stat named {};
        if (::fstatat(place->folderFD, place->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                keep(path, quoted(path) + ": " + failureClause(errno));
            }
        } else if (S_ISLNK(named.st_mode)) {
            keep(path, quoted(path) + " was replaced by a link after it was archived, so "
                                      "nothing was removed through it");
        } else if (!fd && !S_ISDIR(named.st_mode)) {
            keep(path, quoted(path) + " is no longer a folder, so it was kept");
        } else if (!fd) {
            keep(path, quoted(path) + ": " + failureClause(error));
        } else {
            keep(path, quoted(path) + " was replaced by another folder after it was archived, "
                                      "so nothing in it was removed");
        }
        return -1;
    }

    // Where the entry at `path` lies: in the folder that holds the item for its root, else in
    // its folder. None when that folder cannot be reached.
    std::optional<Place> placeOf(const std::string& path) {
        if (path == plan_.manifest.root) {
            return Place{plan_.folderFD, plan_.onDiskName};
        }
        const int parentFD = folder(parentOf(path));
        if (parentFD < 0) {
            return std::nullopt;
        }
        return Place{parentFD, nameOf(path)};
    }

    // The private folder a file waits in while it is read again, made on first use; -1 with
    // errno set when it cannot be made.
    int workingFolder() {
        if (working_) {
            return working_.get();
        }
        const int holder = workingHolder();
        if (holder < 0) {
            return -1;
        }
        if (plan_.entries->mkdirat(holder, plan_.workingName.c_str(), 0700) != 0) {
            return -1;
        }
        working_.reset(::openat(holder, plan_.workingName.c_str(), folderFlags));
        return working_.get();
    }

    int workingHolder() {
        if (!isFolderItem()) {
            return plan_.folderFD;
        }
        const int root = folder(plan_.manifest.root);
        if (root < 0) {
            errno = ENOENT;
        }
        return root;
    }

    void closeWorkingFolder() {
        if (!working_) {
            return;
        }
        working_.reset();
        const auto held = folders_.find(plan_.manifest.root);
        const int holder =
            isFolderItem() ? (held == folders_.end() ? -1 : held->second.get()) : plan_.folderFD;
        if (holder >= 0) {
            plan_.entries->unlinkat(holder, plan_.workingName.c_str(), AT_REMOVEDIR);
        }
    }

    // The status of the entry at `path` where it lies, not followed; none when it is gone, or
    // cannot be read, which is kept with its reason.
    std::optional<struct stat> statusAt(const std::string& path, const Place& place) {
        struct stat status {};
        if (::fstatat(place.folderFD, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            return status;
        }
        if (errno != ENOENT) {
            keep(path, quoted(path) + ": " + failureClause(errno));
        }
        return std::nullopt;
    }

    // Where the entry at `path` lies now and what lies there, not followed; none when its
    // folder cannot be reached or the entry is gone (or cannot be read, which statusAt keeps).
    struct Lying {
        Place place;
        struct stat status;
    };
    std::optional<Lying> lyingAt(const std::string& path) {
        auto place = placeOf(path);
        if (!place) {
            return std::nullopt;
        }
        const auto status = statusAt(path, *place);
        if (!status) {
            return std::nullopt;
        }
        return Lying{std::move(*place), *status};
    }

    void removeFolder(const Manifest::Entry& entry) {
        if (unreachable_.contains(entry.p)) {
            return; // gone, or kept with its reason
        }
        if (entry.p == plan_.manifest.root) {
            closeWorkingFolder();
        }
        folders_.erase(entry.p);
        const auto found = lyingAt(entry.p);
        if (!found) {
            return;
        }
        const auto& [place, status] = *found;
        const auto checked = plan_.checked.find(entry.p);
        const bool same = checked != plan_.checked.end() && sameObject(status, checked->second);
        // A folder's time moves as its contents go; it goes when it is empty. One that holds
        // what was kept stays without a reason of its own.
        if ((!same ||
             plan_.entries->unlinkat(place.folderFD, place.name.c_str(), AT_REMOVEDIR) != 0) &&
            !holdsKept(entry.p)) {
            keep(entry.p, quoted(entry.p) + " still holds items that were not archived");
        }
    }

    void remove(const Manifest::Entry& entry) {
        if (entry.t == Manifest::Kind::folder) {
            removeFolder(entry);
            return;
        }
        const auto found = lyingAt(entry.p);
        if (!found) {
            return;
        }
        const auto& [place, status] = *found;
        const auto checked = plan_.checked.find(entry.p);
        if (checked == plan_.checked.end() || !isObject(checked->second, status)) {
            keepChanged(entry.p);
            return;
        }
        const CheckedObject& object = checked->second;
        if (const auto held = plan_.heldBy.find(onDisk(entry.p)); held != plan_.heldBy.end()) {
            keep(entry.p, quoted(entry.p) + " is open in " + held->second + ", so it was kept");
            return;
        }
        if (readAgain(object)) {
            removeAfterLastRead(entry.p, place, object);
            return;
        }
        // Held until the name is gone, to read the change time that taking one name of a
        // file with several moves.
        FileDescriptor fd;
        if (status.st_nlink > 1) {
            fd.reset(::openat(place.folderFD, place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        releaseIfItem(entry.p);
        if (plan_.entries->unlinkat(place.folderFD, place.name.c_str(), 0) != 0) {
            keep(entry.p, quoted(entry.p) + ": " + failureClause(errno));
            return;
        }
        noteOtherNames(fd, object);
    }

    // Before the last name of a file item goes, nothing of this run may hold it open.
    void releaseIfItem(const std::string& path) const {
        if (path == plan_.manifest.root && !isFolderItem() && plan_.releaseItem) {
            plan_.releaseItem();
        }
    }

    void noteOtherNames(const FileDescriptor& fd, const CheckedObject& object) {
        struct stat left {};
        if (fd && ::fstat(fd.get(), &left) == 0 && left.st_nlink > 0) {
            movedChange_[identityOf(object)] = left.st_ctim;
        }
    }

    // Takes the file out of reach before its last read: moved into the private working folder,
    // where no program that knew its path finds it, and under a write lease, which only a file
    // nobody else holds open gets and which any later opening breaks. A write through a
    // descriptor opened before, or by anyone during the read, so keeps the file, wherever in
    // it the write lands.
    void removeAfterLastRead(const std::string& path, const Place& place,
                             const CheckedObject& object) {
        FileDescriptor fd(path == plan_.manifest.root && plan_.itemFD >= 0
                              ? ::fcntl(plan_.itemFD, F_DUPFD_CLOEXEC, 0)
                              : ::openat(place.folderFD, place.name.c_str(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!fd || ::fstat(fd.get(), &opened) != 0 || !isObject(object, opened)) {
            keepChanged(path);
            return;
        }
        const int workingFD = workingFolder();
        if (workingFD < 0 ||
            platform::exclusiveRename(*plan_.entries, place.folderFD, place.name.c_str(), workingFD,
                                      place.name.c_str()) != 0) {
            keep(path, quoted(path) + " could not be set apart to be read once more (" +
                           failureClause(errno) +
                           "), so it was kept: a write into it might not have been seen");
            return;
        }
        const Place waiting{workingFD, place.name};
        struct stat moved {};
        if (::fstatat(workingFD, place.name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameObject(moved, object)) {
            // Another object took the name in the moment before the move.
            putBack(path, waiting, place, std::nullopt);
            keepChanged(path);
            return;
        }
        std::optional<platform::WriteLease> held(std::in_place, fd.get());
        const platform::WriteLease& lease = *held;
        if (lease.state() == platform::WriteLease::State::fileInUse) {
            putBack(path, waiting, place,
                    quoted(path) + " is open in another program, so it was kept");
            return;
        }
        // The move may have moved its times (the change time, and on FAT through fusefat the
        // modification time too); from here on they must stay as they are now.
        struct stat before {};
        ::fstat(fd.get(), &before);
        const auto digest = digestOnDisk(fd.get(), object, [this](std::uint64_t count) {
            read_ += static_cast<std::int64_t>(count);
            report();
        });
        struct stat after {};
        const bool unchanged = digest && object.digest && *digest == *object.digest &&
                               ::fstat(fd.get(), &after) == 0 && sameObject(after, object) &&
                               after.st_size == object.size &&
                               sameTime(after.st_mtim, before.st_mtim) &&
                               sameTime(after.st_ctim, before.st_ctim);
        if (lease.state() == platform::WriteLease::State::held && !lease.unbroken()) {
            putBack(path, waiting, place,
                    quoted(path) + " was opened by another program while it was read once more, "
                                   "so it was kept");
            return;
        }
        if (!unchanged) {
            putBack(path, waiting, place, std::nullopt);
            keepChanged(path);
            return;
        }
        // In the private working folder nobody else reaches it; the lease may go.
        if (path == plan_.manifest.root && !isFolderItem()) {
            held.reset();
            fd.reset();
            releaseIfItem(path);
        }
        if (plan_.entries->unlinkat(workingFD, place.name.c_str(), 0) != 0) {
            putBack(path, waiting, place, quoted(path) + ": " + failureClause(errno));
            return;
        }
        noteOtherNames(fd, object);
    }

    // Moves a file back from the working folder under its name, and keeps it with `reason`
    // (none when the caller gives its own).
    void putBack(const std::string& path, const Place& waiting, const Place& home,
                 std::optional<std::string> reason) {
        if (platform::exclusiveRename(*plan_.entries, waiting.folderFD, waiting.name.c_str(),
                                      home.folderFD, home.name.c_str()) != 0) {
            const std::string where =
                isFolderItem()
                    ? quoted(plan_.manifest.root + "/" + plan_.workingName + "/" + home.name)
                    : quoted(plan_.workingName + "/" + home.name);
            keep(path, quoted(path) + " was kept, and lies as " + where +
                           " since something new took its name");
            return;
        }
        if (reason) {
            keep(path, std::move(*reason));
        }
    }

    void report() {
        const auto now = std::chrono::steady_clock::now();
        if (plan_.progress && (!lastReport_ || now - *lastReport_ > reportInterval)) {
            lastReport_ = now;
            plan_.progress(Phase::removing, read_, toRead_);
        }
    }

    const RemovalPlan& plan_;
    std::vector<KeptObject> kept_;
    std::unordered_map<FileIdentity, struct timespec> movedChange_;
    // The folders walked into, by manifest path: only those on the way to the entry at hand
    // are open, since a folder is closed as its own entry comes, after everything in it.
    std::map<std::string, FileDescriptor> folders_;
    std::set<std::string> unreachable_;
    FileDescriptor working_;
    std::int64_t toRead_ = 0;
    std::int64_t read_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
};

} // namespace

std::vector<KeptObject> removeChecked(const RemovalPlan& plan) {
    try {
        return Removal(plan).run();
    } catch (const std::exception& error) {
        return {{plan.manifest.root,
                 quoted(plan.manifest.root) + " could not be removed (" + error.what() + ")"}};
    }
}

} // namespace orvane::ZrkArchive
