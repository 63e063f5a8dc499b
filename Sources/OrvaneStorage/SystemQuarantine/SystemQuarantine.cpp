#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"

#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/RandomUUID.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::SystemData {
namespace {

constexpr std::string_view manifestName = "manifest.json";
constexpr std::string_view restoreReason = "the original location is not one the helper works in";
constexpr std::string_view purgeReason = "not a quarantine entry";

// The absolute `path` as it lies below the file-system root `root` (tests pass a folder).
std::string underRoot(std::string_view root, std::string_view path) {
    return std::string(root) + std::string(path);
}

using platform::SystemFiles::entryExists;

// Absolute, in normal form and without NUL: nothing in it can climb out of a folder.
bool isCleanPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return false;
    }
    const auto normal = PathUtil::normalize(path);
    return normal && *normal == path && path != "/";
}

// Makes every missing folder of `path` (below `existingBase`, which must exist) with `mode`.
int makeFolders(const std::string& existingBase, std::string_view relative, mode_t mode) {
    std::string current = existingBase;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        if (end > start) {
            current += "/";
            current.append(relative.substr(start, end - start));
            if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST) {
                return errno;
            }
            struct stat status {};
            if (::lstat(current.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                return ENOTDIR;
            }
        }
        start = end + 1;
    }
    return 0;
}

// The quarantine folder, made with missing parents (mode 0755) when asked.
int makeQuarantineFolder(std::string_view root, std::string_view quarantineRoot) {
    const std::string base = root.empty() ? std::string() : std::string(root);
    return makeFolders(base, quarantineRoot, 0755);
}

// An exclusive lock of the quarantine folder for one read-change-write of the manifest.
class ManifestLock {
public:
    explicit ManifestLock(const std::string& folder)
        : descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)) {
        if (descriptor_.get() >= 0) {
            while (::flock(descriptor_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    bool held() const { return descriptor_.get() >= 0; }

private:
    platform::FileDescriptor descriptor_;
};

struct ManifestRead {
    std::vector<QuarantinedEntry> entries;
    bool damaged = false;
};

ManifestRead readManifest(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return {JSONValue::parse(text).decode<std::vector<QuarantinedEntry>>(), false};
    } catch (const JSONError&) {
        return {{}, true};
    }
}

// Replaces the manifest atomically. A damaged manifest is renamed aside first so that its
// listing survives.
bool writeManifest(const std::string& folder, const std::vector<QuarantinedEntry>& entries,
                   bool setAsideDamaged) {
    const std::string file = folder + "/" + std::string(manifestName);
    if (setAsideDamaged) {
        const std::string aside =
            file + ".damaged-" +
            std::to_string(static_cast<long long>(Date::now().secondsSince1970));
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
            return false;
        }
    }
    return !AtomicFile::write(file, encodeManifest(entries), 0644);
}

// One read-change-write of the manifest under the lock. `change` edits the list and says
// whether to write it.
template <typename Change> bool changeManifest(const std::string& folder, Change&& change) {
    const ManifestLock lock(folder);
    if (!lock.held()) {
        return false;
    }
    ManifestRead read = readManifest(folder + "/" + std::string(manifestName));
    if (!change(read.entries)) {
        return true;
    }
    return writeManifest(folder, read.entries, read.damaged);
}

std::optional<QuarantinedEntry> findEntry(const std::string& folder, std::string_view stamp,
                                          std::string_view original) {
    const ManifestLock lock(folder);
    for (auto& entry : readManifest(folder + "/" + std::string(manifestName)).entries) {
        if (entry.stamp == stamp && entry.original == original) {
            return entry;
        }
    }
    return std::nullopt;
}

void dropEntry(std::vector<QuarantinedEntry>& entries, std::string_view stamp,
               std::string_view original) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
        return entry.stamp == stamp && entry.original == original;
    });
    if (found != entries.end()) {
        entries.erase(found);
    }
}

bool isEmptyFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator listing(path, error);
    return !error && listing == std::filesystem::directory_iterator();
}

// Removes `name` in the open folder `parent` and everything below it that lies on `device`,
// without following links; false when anything stayed.
bool removeBelow(int parent, const char* name, dev_t device) {
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    }
    if (status.st_dev != device) {
        return false;
    }
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    // The listing owns the descriptor from here on.
    const platform::DirectoryStream listing(::fdopendir(folder));
    if (!listing) {
        ::close(folder);
        return false;
    }
    bool removedAll = true;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view child = entry->d_name;
        if (child != "." && child != "..") {
            removedAll = removeBelow(folder, entry->d_name, device) && removedAll;
        }
    }
    return removedAll && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Removes a tree on one file system: a mount met inside it stays, and so does the tree.
bool removeAll(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    const auto parent = PathUtil::parent(path);
    const platform::FileDescriptor folder(
        ::open(parent.value_or("/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return false;
    }
    return removeBelow(folder.get(), PathUtil::lastComponent(path).c_str(), status.st_dev);
}

// The folder of a path below the root, reached from "/" one component at a time without
// following a link: a link swapped in on the way after the checks makes it fail instead of
// redirecting what root then moves. The errno of the failed step when it cannot be reached.
std::variant<SafeFS::Parent, int> reachParent(const std::string& fullPath) {
    try {
        return SafeFS().openParent(fullPath);
    } catch (const SafeFS::Failure& failure) {
        return failure.code();
    }
}

// Whether a folder on the way from the root to `path` is a symbolic link (what made a walk
// without following links fail, rather than a folder that is gone).
bool linkOnTheWay(std::string_view root, std::string_view path) {
    for (auto end = path.find('/', 1); end != std::string_view::npos;
         end = path.find('/', end + 1)) {
        struct stat status {};
        if (::lstat(underRoot(root, path.substr(0, end)).c_str(), &status) != 0) {
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            return true;
        }
    }
    return false;
}

// Why an item whose folder could not be reached stays where it is.
Refusal unreachable(int error, std::string_view root, std::string_view path) {
    if (linkOnTheWay(root, path)) {
        return Refusal::symlinkInPath();
    }
    if (SafeFS::meansGone(error)) {
        return Refusal::missing();
    }
    return Refusal::moveFailed(platform::errorMessage(error));
}

// The write-ahead records of moves in progress, one file each, beside the manifest.
constexpr std::string_view journalName = ".journal";

// Records that `entry` is about to be moved into the folder, before the move, so that a
// helper killed between the move and the manifest finds it at its next start. The record's
// path, or the errno of the failed write.
std::variant<std::string, int> writePlanned(const std::string& folder,
                                            const QuarantinedEntry& entry) {
    const std::string journal = folder + "/" + std::string(journalName);
    if (::mkdir(journal.c_str(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    const auto name = platform::randomUUID();
    if (!name) {
        return EIO;
    }
    const std::string record = journal + "/" + *name + ".json";
    if (const auto error = AtomicFile::write(record, encodeManifest({entry}), 0600)) {
        return error.value();
    }
    return record;
}

// Flushes a folder whose entries a move changed, so the move outlasts a power cut before
// the manifest names it.
void flushFolder(int folder) {
    ::fsync(folder);
}

// Adds `entry` unless the manifest lists it already (a recovery may have done so first).
bool addEntry(std::vector<QuarantinedEntry>& entries, const QuarantinedEntry& entry) {
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const auto& present) {
        return present.stamp == entry.stamp && present.original == entry.original;
    });
    if (!listed) {
        entries.push_back(entry);
    }
    return !listed;
}

// Removes the folders of a batch that `gone` (an item's place in it) leaves empty, up to and
// including the batch folder `stampFolder`, so that an empty batch is no batch at all.
void removeEmptiedFolders(const std::string& stampFolder, const std::string& gone) {
    auto current = PathUtil::parent(gone);
    while (current && current->size() > stampFolder.size() &&
           current->starts_with(stampFolder + "/") && isEmptyFolder(*current) &&
           ::rmdir(current->c_str()) == 0) {
        current = PathUtil::parent(*current);
    }
    if (isEmptyFolder(stampFolder)) {
        ::rmdir(stampFolder.c_str());
    }
}

} // namespace

const std::string& quarantineRoot() {
    static const std::string place =
        platform::PlaceMap::systemPlace("/Library/Application Support/Kestrin/SystemQuarantine");
    return place;
}

bool isValidStamp(std::string_view stamp) {
    if (stamp.size() != 15 || stamp[8] != '-') {
        return false;
    }
    for (std::size_t index = 0; index < stamp.size(); ++index) {
        if (index != 8 && (stamp[index] < '0' || stamp[index] > '9')) {
            return false;
        }
    }
    return true;
}

std::string encodeManifest(const std::vector<QuarantinedEntry>& entries) {
    const std::string compact = JSONValue::from(entries).serialized();
    // A slash only ever stands inside a string of the JSON text.
    std::string escaped;
    escaped.reserve(compact.size() + compact.size() / 8);
    for (const char character : compact) {
        if (character == '/') {
            escaped += '\\';
        }
        escaped += character;
    }
    return escaped;
}

std::vector<QuarantinedEntry> manifest(std::string_view root, std::string_view quarantineRoot) {
    return readManifest(underRoot(root, quarantineRoot) + "/" + std::string(manifestName)).entries;
}

std::variant<std::string, Refusal> quarantine(std::string_view path, std::string_view root,
                                              std::string_view stamp,
                                              std::string_view quarantineRoot, Date now) {
    return quarantine(path, root, stamp, quarantineRoot, now,
                      platform::InstalledPackageFiles::read(std::string(root)));
}

std::variant<std::string, Refusal> quarantine(std::string_view path, std::string_view root,
                                              std::string_view stamp,
                                              std::string_view quarantineRoot, Date now,
                                              const platform::InstalledPackageFiles& packages) {
    auto allowed = validateRemoval(path, root, packages);
    if (const auto* refusal = std::get_if<Refusal>(&allowed)) {
        return *refusal;
    }
    if (!isValidStamp(stamp)) {
        return Refusal::moveFailed("the quarantine batch name is not valid");
    }
    const std::string folder = underRoot(root, quarantineRoot);
    const std::string stampFolder = folder + "/" + std::string(stamp);
    const std::string destination = stampFolder + std::string(path);
    const std::string source = underRoot(root, path);

    auto reached = reachParent(source);
    if (const int* error = std::get_if<int>(&reached)) {
        return unreachable(*error, root, path);
    }
    const SafeFS::Parent& from = std::get<SafeFS::Parent>(reached);
    const auto examined = SafeFS().identity(from.fd.get(), from.name);
    if (!examined) {
        return Refusal::missing();
    }
    if (examined->isSymlink) {
        return Refusal::symlinkInPath();
    }

    // The quarantine's own folders lie where only root may write.
    int error = makeQuarantineFolder(root, quarantineRoot);
    if (error == 0) {
        error = makeFolders(folder, stamp, 0700);
    }
    const auto parent = PathUtil::parent(path);
    if (error == 0 && parent && *parent != "/") {
        error = makeFolders(stampFolder, *parent, 0700);
    }
    if (error != 0) {
        return Refusal::moveFailed(platform::errorMessage(error));
    }
    auto place = reachParent(destination);
    if (const int* placeError = std::get_if<int>(&place)) {
        return Refusal::moveFailed(platform::errorMessage(*placeError));
    }
    const SafeFS::Parent& into = std::get<SafeFS::Parent>(place);
    // Planned, moved, committed: the record comes first, so no kill leaves the item
    // somewhere nothing lists.
    QuarantinedEntry entry{std::string(stamp), std::string(path), 0, examined->identity.isDirectory,
                           now};
    const auto planned = writePlanned(folder, entry);
    if (const int* plannedError = std::get_if<int>(&planned)) {
        return Refusal::moveFailed(platform::errorMessage(*plannedError));
    }
    const std::string& record = std::get<std::string>(planned);
    if (::renameat2(from.fd.get(), from.name.c_str(), into.fd.get(), into.name.c_str(),
                    RENAME_NOREPLACE) != 0) {
        const int renameError = errno;
        ::unlink(record.c_str());
        if (renameError == EPERM) {
            return Refusal::protectedBySystem();
        }
        if (renameError == ENOENT) {
            return Refusal::missing();
        }
        return Refusal::moveFailed(platform::errorMessage(renameError));
    }
    flushFolder(from.fd.get());
    flushFolder(into.fd.get());
    // Measured where it now lies, out of reach of anyone but root: what was moved is what
    // counts, whatever stood at the name when it was examined.
    std::int64_t budget = 2'000'000;
    entry.bytes = measure(destination, budget).bytes;
    if (const auto moved = SafeFS().identity(into.fd.get(), into.name)) {
        entry.isDirectory = moved->identity.isDirectory;
    }
    if (changeManifest(folder, [&](std::vector<QuarantinedEntry>& entries) {
            return addEntry(entries, entry);
        })) {
        ::unlink(record.c_str());
    }
    return destination;
}

std::optional<RestoreFailure> restore(std::string_view stamp, std::string_view original,
                                      std::string_view root, std::string_view quarantineRoot) {
    const std::string folder = underRoot(root, quarantineRoot);
    if (!findEntry(folder, stamp, original)) {
        return RestoreFailure::notInQuarantine();
    }
    bool inArea = false;
    if (isValidStamp(stamp) && isCleanPath(original)) {
        for (const Area& area : areas(root)) {
            inArea = inArea || (area.removable && original.starts_with(area.path + "/"));
        }
    }
    if (!inArea) {
        return RestoreFailure::notAllowed(std::string(restoreReason));
    }
    const std::string source = folder + "/" + std::string(stamp) + std::string(original);
    if (!entryExists(source)) {
        return RestoreFailure::notInQuarantine();
    }
    // The original's folder is reached without following links: a folder that others may
    // write could have been replaced by a link to a place the item must never land in.
    auto reached = reachParent(underRoot(root, original));
    if (const int* error = std::get_if<int>(&reached)) {
        if (linkOnTheWay(root, original)) {
            return RestoreFailure::notAllowed(Refusal::symlinkInPath().description());
        }
        return SafeFS::meansGone(*error) ? RestoreFailure::parentMissing()
                                         : RestoreFailure::failed();
    }
    const SafeFS::Parent& into = std::get<SafeFS::Parent>(reached);
    if (SafeFS().identity(into.fd.get(), into.name)) {
        return RestoreFailure::originalLocationTaken();
    }
    auto stored = reachParent(source);
    if (!std::holds_alternative<SafeFS::Parent>(stored)) {
        return RestoreFailure::failed();
    }
    const SafeFS::Parent& from = std::get<SafeFS::Parent>(stored);
    if (::renameat2(from.fd.get(), from.name.c_str(), into.fd.get(), into.name.c_str(),
                    RENAME_NOREPLACE) != 0) {
        return errno == EEXIST ? RestoreFailure::originalLocationTaken() : RestoreFailure::failed();
    }
    removeEmptiedFolders(folder + "/" + std::string(stamp), source);
    changeManifest(folder, [&](std::vector<QuarantinedEntry>& entries) {
        dropEntry(entries, stamp, original);
        return true;
    });
    return std::nullopt;
}

std::variant<std::int64_t, RestoreFailure> purge(std::string_view stamp, std::string_view original,
                                                 std::string_view root,
                                                 std::string_view quarantineRoot) {
    const std::string folder = underRoot(root, quarantineRoot);
    const auto entry = findEntry(folder, stamp, original);
    if (!entry) {
        return RestoreFailure::notInQuarantine();
    }
    if (!isValidStamp(stamp) || !isCleanPath(original)) {
        return RestoreFailure::notAllowed(std::string(purgeReason));
    }
    const std::string stampFolder = folder + "/" + std::string(stamp);
    const std::string target = stampFolder + std::string(original);
    if (entryExists(target) && !removeAll(target)) {
        return RestoreFailure::failed();
    }
    removeEmptiedFolders(stampFolder, target);
    changeManifest(folder, [&](std::vector<QuarantinedEntry>& entries) {
        dropEntry(entries, stamp, original);
        return true;
    });
    return entry->bytes;
}

std::optional<std::int64_t> emptyQuarantine(std::string_view root,
                                            std::string_view quarantineRoot) {
    const std::string folder = underRoot(root, quarantineRoot);
    if (!entryExists(folder)) {
        return 0;
    }
    std::optional<std::int64_t> freed;
    changeManifest(folder, [&](std::vector<QuarantinedEntry>& entries) {
        bool removedAll = true;
        std::error_code error;
        for (const auto& child : std::filesystem::directory_iterator(folder, error)) {
            if (child.path().filename() != manifestName) {
                removedAll = removeAll(child.path().string()) && removedAll;
            }
        }
        removedAll = removedAll && !error;
        std::int64_t sum = 0;
        std::vector<QuarantinedEntry> remaining;
        for (auto& entry : entries) {
            if (entryExists(folder + "/" + entry.stamp + entry.original)) {
                remaining.push_back(std::move(entry));
            } else {
                sum += entry.bytes;
            }
        }
        if (removedAll) {
            freed = sum;
            return false;
        }
        entries = std::move(remaining);
        return true;
    });
    if (freed && !removeAll(folder)) {
        freed.reset();
    }
    return freed;
}

std::size_t recoverInterrupted(std::string_view root, std::string_view quarantineRoot) {
    const std::string folder = underRoot(root, quarantineRoot);
    const std::string journal = folder + "/" + std::string(journalName);
    if (!entryExists(journal)) {
        return 0;
    }
    std::size_t recovered = 0;
    changeManifest(folder, [&](std::vector<QuarantinedEntry>& entries) {
        std::error_code error;
        std::vector<std::filesystem::path> records;
        for (const auto& record : std::filesystem::directory_iterator(journal, error)) {
            records.push_back(record.path());
        }
        for (const auto& record : records) {
            const ManifestRead planned = readManifest(record.string());
            if (planned.damaged) {
                // Kept for a person to look at; nothing of it is guessed.
                continue;
            }
            for (QuarantinedEntry entry : planned.entries) {
                const std::string destination = folder + "/" + entry.stamp + entry.original;
                if (!isValidStamp(entry.stamp) || !isCleanPath(entry.original) ||
                    !entryExists(destination)) {
                    // The move never happened: the item is still where it was.
                    continue;
                }
                std::int64_t budget = 2'000'000;
                entry.bytes = measure(destination, budget).bytes;
                if (addEntry(entries, entry)) {
                    ++recovered;
                }
            }
            std::filesystem::remove(record, error);
        }
        return recovered > 0;
    });
    return recovered;
}

} // namespace orvane::SystemData
