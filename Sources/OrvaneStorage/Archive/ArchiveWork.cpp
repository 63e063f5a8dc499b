#include "OrvaneStorage/Archive/ArchiveWork.hpp"

#include "OrvaneStorage/Archive/Internal/ItemAside.hpp"
#include "OrvaneStorage/Archive/Internal/VolumeAnswer.hpp"
#include "OrvaneStorage/Archive/Internal/WorkingFolderRemoval.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/ExclusiveRename.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvane::ZrkArchive {

namespace {

using platform::FileDescriptor;

constexpr std::string_view partialMark = ".zrk-partial-";
constexpr std::string_view removingMark = ".zrk-removing-";
constexpr std::string_view asideMark = ".zrk-aside-";
constexpr std::string_view extractPrefix = ".kestrin-extract-";
constexpr std::size_t suffixLength = 8;

bool isHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// ".<item>.zrk-removing-XXXXXXXX": the folder a file item waits in for its last read.
bool isRemovingName(std::string_view name) {
    const auto stem = withoutRunSuffix(name);
    return stem && stem->size() > removingMark.size() + 1 && stem->front() == '.' &&
           stem->ends_with(removingMark);
}

// The names in the open folder; the descriptor stays the caller's.
// None when the folder cannot be listed to its end.
std::optional<std::vector<std::string>> listedNames(int folderFD) {
    std::vector<std::string> names;
    const int listing = ::openat(folderFD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return std::nullopt;
    }
    const platform::DirectoryStream directory(::fdopendir(listing));
    if (!directory) {
        ::close(listing);
        return std::nullopt;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(directory.get())) {
        names.emplace_back(entry->d_name);
    }
    if (errno != 0) {
        return std::nullopt;
    }
    return names;
}

std::vector<std::string> namesIn(int folderFD) {
    return listedNames(folderFD).value_or(std::vector<std::string>{});
}

bool isWorkOrAside(const std::string& name) {
    return isWorkName(name) || isAsideName(name);
}

// Removes the working folder of a file item's removal when it is empty and this user's and
// its run is over (the item is no longer aside under the run's name): left where the run
// could not remove it, as on FUSE while the file was still open.
bool removeIfEmptyRemovalFolder(int folderFD, const std::string& name,
                                const std::vector<std::string>& names) {
    const std::string stem(*withoutRunSuffix(name));
    const std::string item = stem.substr(0, stem.size() - removingMark.size());
    const std::string aside = item + std::string(asideMark) + name.substr(stem.size());
    struct stat status {};
    if (std::find(names.begin(), names.end(), aside) != names.end() ||
        ::fstatat(folderFD, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return false;
    }
    return ::unlinkat(folderFD, name.c_str(), AT_REMOVEDIR) == 0;
}

// Enough kept names for any number of interrupted runs of one item a person would leave.
constexpr int keptNamesTried = 100;

// Whether the partial archive of the run that moved `asideName` aside is there and held: the
// run is going, in the moment between moving the item aside and locking it.
bool runHoldsPartial(int folderFD, const std::string& asideName) {
    const std::string stem(*withoutRunSuffix(asideName));
    const std::string partial = stem.substr(0, stem.size() - asideMark.size()) +
                                std::string(partialMark) + asideName.substr(stem.size());
    const FileDescriptor fd(
        ::openat(folderFD, partial.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// What became of an item a run moved aside.
struct PutBack {
    enum class Outcome { back, leftAlone, hidden };
    Outcome outcome = Outcome::leftAlone;
    // The name it is back under, or why it stays hidden.
    std::string text;
};

// Puts an item that a run moved aside back when nobody holds it: under its name when that is
// free, else under the first free kept name. It is the user's own data, never removed, and
// never left hidden without a word.
PutBack putBackIfAbandoned(int folderFD, const std::string& name) {
    const FileDescriptor fd(
        ::openat(folderFD, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || runHoldsPartial(folderFD, name)) {
        return {};
    }
    const auto& entries = *platform::EntryCalls::shared();
    const std::string original = nameBeforeAside(name);
    if (platform::exclusiveRename(entries, folderFD, name.c_str(), folderFD, original.c_str()) ==
        0) {
        entries.fsync(folderFD);
        return {PutBack::Outcome::back, original};
    }
    if (errno != EEXIST) {
        return {PutBack::Outcome::hidden, failureClause(errno)};
    }
    for (int number = 1; number <= keptNamesTried; ++number) {
        const std::string kept = keptName(original, number);
        if (platform::exclusiveRename(entries, folderFD, name.c_str(), folderFD, kept.c_str()) ==
            0) {
            entries.fsync(folderFD);
            return {PutBack::Outcome::back, kept};
        }
        if (errno != EEXIST) {
            return {PutBack::Outcome::hidden, failureClause(errno)};
        }
    }
    return {PutBack::Outcome::hidden, "“" + original +
                                          "” and every name it could come back "
                                          "under are taken"};
}

// Removes one item when it is this user's, of the kind its name says, and nobody holds it.
bool removeIfAbandoned(int folderFD, const std::string& name) {
    const bool isFolder = name.starts_with(extractPrefix);
    const FileDescriptor fd(
        ::openat(folderFD, name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0)));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (isFolder ? !S_ISDIR(status.st_mode) || (status.st_mode & 077) != 0
                  : !S_ISREG(status.st_mode))) {
        return false;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return false; // its run is still going
    }
    if (isFolder) {
        return archive_detail::removeWorkingFolder(folderFD, name);
    }
    return ::unlinkat(folderFD, name.c_str(), 0) == 0;
}

} // namespace

std::optional<std::string_view> withoutRunSuffix(std::string_view name) {
    if (name.size() <= suffixLength || !isHex(name.substr(name.size() - suffixLength))) {
        return std::nullopt;
    }
    return name.substr(0, name.size() - suffixLength);
}

bool isWorkName(std::string_view name) {
    const auto stem = withoutRunSuffix(name);
    if (!stem) {
        return false;
    }
    if (*stem == extractPrefix) {
        return true;
    }
    return stem->size() > partialMark.size() + 1 && stem->front() == '.' &&
           stem->ends_with(partialMark);
}

WorkLock::WorkLock(int folderFD, const std::string& name)
    : fd_(::openat(folderFD, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
    if (!fd_) {
        throw std::system_error(errno, std::generic_category(), "open");
    }
    int locked = 0;
    do {
        locked = ::flock(fd_.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        throw std::system_error(errno, std::generic_category(), "flock");
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_.get(), &held) != 0 ||
        ::fstatat(folderFD, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        throw std::system_error(ENOENT, std::generic_category(), "a sweep took it");
    }
}

std::string keptName(const std::string& name, int number) {
    return name + " (kept from an interrupted archive" +
           (number > 1 ? " " + std::to_string(number) : std::string()) + ")";
}

std::string KeptAside::sentence() const {
    return "An archive of “" + original + "” was interrupted, and “" + original +
           "” has been made anew since: what the archive had set aside as “" + hidden +
           "” is back as “" + keptAs +
           "”. Look through it, keep what you need, and remove it when you no longer need it.";
}

std::string HiddenAside::sentence() const {
    return "An archive of “" + original + "” was interrupted, and what it had set aside stays " +
           "hidden as “" + hidden + "”, since it could not be put back: " + why +
           ". Give it a name of your own to have it back.";
}

std::string restoredSentence(const std::string& path) {
    return "An archive of “" + path + "” was interrupted before it was finished; “" + path +
           "” is back as it was.";
}

std::vector<std::string> AbandonedWork::sentences() const {
    std::vector<std::string> all;
    for (const auto& path : restored) {
        all.push_back(restoredSentence(path));
    }
    for (const auto& item : kept) {
        all.push_back(item.sentence());
    }
    for (const auto& item : hidden) {
        all.push_back(item.sentence());
    }
    return all;
}

AbandonedWork& AbandonedWork::operator+=(const AbandonedWork& other) {
    removed += other.removed;
    restored.insert(restored.end(), other.restored.begin(), other.restored.end());
    kept.insert(kept.end(), other.kept.begin(), other.kept.end());
    hidden.insert(hidden.end(), other.hidden.begin(), other.hidden.end());
    return *this;
}

AbandonedWork removeAbandonedWork(const std::string& folder) noexcept {
    AbandonedWork work;
    try {
        const FileDescriptor folderFD(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folderFD) {
            return work;
        }
        const auto names = namesIn(folderFD.get());
        for (const auto& name : names) {
            if (isRemovingName(name)) {
                work.removed += removeIfEmptyRemovalFolder(folderFD.get(), name, names) ? 1 : 0;
                continue;
            }
            if (!isWorkOrAside(name)) {
                continue;
            }
            if (!isAsideName(name)) {
                work.removed += removeIfAbandoned(folderFD.get(), name) ? 1 : 0;
                continue;
            }
            // An item put back is the user's own, not work that went.
            const auto back = putBackIfAbandoned(folderFD.get(), name);
            const std::string original = folder + "/" + nameBeforeAside(name);
            if (back.outcome == PutBack::Outcome::hidden) {
                work.hidden.push_back({folder + "/" + name, original, back.text});
            } else if (back.outcome == PutBack::Outcome::back) {
                if (back.text == nameBeforeAside(name)) {
                    work.restored.push_back(original);
                } else {
                    work.kept.push_back({folder + "/" + name, original, folder + "/" + back.text});
                }
            }
        }
    } catch (...) {
    }
    return work;
}

bool holdsWork(const std::string& folder) noexcept {
    try {
        const FileDescriptor folderFD(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const auto names = folderFD ? listedNames(folderFD.get()) : std::nullopt;
        if (!names) {
            // What cannot be seen may hold work: gone, or on a volume that stopped answering.
            return !folderFD && errno == ENOENT ? false : true;
        }
        return std::any_of(names->begin(), names->end(), isWorkOrAside);
    } catch (...) {
        return true;
    }
}

} // namespace orvane::ZrkArchive
