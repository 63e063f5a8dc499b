#include "OrvaneStorage/Archive/Internal/CheckedRemoval.hpp"

#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace orvane::ZrkArchive {

namespace {

// Two seconds: FAT stamps its modification times in steps of two.
constexpr std::int64_t coarsestClock = 2'000'000'000;

std::int64_t nanoseconds(const struct timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string quoted(const std::string& text) {
    return "“" + text + "”";
}

class Removal {
public:
    explicit Removal(const RemovalPlan& plan) : plan_(plan) {}

    std::vector<KeptObject> run() {
        const auto& entries = plan_.manifest.entries;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            remove(*entry);
        }
        return std::move(kept_);
    }

private:
    std::string onDisk(const std::string& path) const {
        return plan_.folder + "/" + plan_.onDiskName + path.substr(plan_.manifest.root.size());
    }

    bool holdsKept(const std::string& folder) const {
        return std::any_of(kept_.begin(), kept_.end(), [&](const KeptObject& kept) {
            return kept.path.starts_with(folder + "/");
        });
    }

    void keep(const std::string& path, std::string reason) {
        kept_.push_back({path, std::move(reason)});
    }

    void keepChanged(const std::string& path) {
        keep(path, quoted(path) + " changed after it was archived, so it was kept as it is now "
                                  "(the archive holds it as it was)");
    }

    static FileIdentity identityOf(const CheckedObject& object) {
        return FileIdentity{static_cast<std::int64_t>(object.device), object.inode,
                            object.type == S_IFDIR};
    }

    // The change time the object should have now: the checked one, unless this removal took
    // another name of it since, which moved it.
    struct timespec expectedChange(const CheckedObject& object) const {
        const auto moved = movedChange_.find(identityOf(object));
        return moved == movedChange_.end() ? object.changed : moved->second;
    }

    bool isObject(const CheckedObject& object, const struct stat& status) const {
        return status.st_dev == object.device && status.st_ino == object.inode &&
               (status.st_mode & S_IFMT) == object.type && status.st_size == object.size &&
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

    // Whether the open file holds what the archive does, and is still the checked object
    // after it was read.
    bool holdsArchivedContent(int fd, const CheckedObject& object) const {
        struct stat before {};
        if (::fstat(fd, &before) != 0 || !isObject(object, before)) {
            return false;
        }
        const auto digest = digestOnDisk(fd, object);
        struct stat after {};
        return digest && object.digest && *digest == *object.digest && ::fstat(fd, &after) == 0 &&
               isObject(object, after);
    }

    void remove(const Manifest::Entry& entry) {
        const std::string path = onDisk(entry.p);
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                keep(entry.p, quoted(entry.p) + ": " + platform::errorMessage(errno));
            }
            return;
        }
        if (entry.t == Manifest::Kind::folder) {
            // A folder's time moves as its contents go; it goes when it is empty.
            // One that holds what was kept stays without a reason of its own.
            if ((!S_ISDIR(status.st_mode) || ::rmdir(path.c_str()) != 0) && !holdsKept(entry.p)) {
                keep(entry.p, quoted(entry.p) + " still holds items that were not archived");
            }
            return;
        }
        const auto checked = plan_.checked.find(entry.p);
        if (checked == plan_.checked.end() || !isObject(checked->second, status)) {
            keepChanged(entry.p);
            return;
        }
        const CheckedObject& object = checked->second;
        if (const auto held = plan_.heldBy.find(path); held != plan_.heldBy.end()) {
            keep(entry.p, quoted(entry.p) + " is open in " + held->second + ", so it was kept");
            return;
        }
        // Held until the name is gone, to read the change time that taking one name of a
        // file with several moves.
        platform::FileDescriptor fd;
        if (readAgain(object)) {
            fd = platform::FileDescriptor(
                ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd || !holdsArchivedContent(fd.get(), object)) {
                keepChanged(entry.p);
                return;
            }
        } else if (status.st_nlink > 1) {
            fd = platform::FileDescriptor(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        if (::unlink(path.c_str()) != 0) {
            keep(entry.p, quoted(entry.p) + ": " + platform::errorMessage(errno));
            return;
        }
        struct stat left {};
        if (fd && ::fstat(fd.get(), &left) == 0 && left.st_nlink > 0) {
            movedChange_[identityOf(object)] = left.st_ctim;
        }
    }

    const RemovalPlan& plan_;
    std::vector<KeptObject> kept_;
    std::unordered_map<FileIdentity, struct timespec> movedChange_;
};

} // namespace

std::vector<KeptObject> removeChecked(const RemovalPlan& plan) {
    return Removal(plan).run();
}

} // namespace orvane::ZrkArchive
