/*
 * Unpacks an archive, or chosen parts of it, into a hidden working folder beside it and reports
 * what would clash with items already there. prepareExtraction reads the manifest, checks access
 * and space, decodes through the gate and the digest check, compares the result with the manifest
 * and lists the conflicts; it puts nothing under the final names. The working folder is removed
 * when a later step throws and kept once everything has passed, and the returned Prepared then
 * carries its path and lock.
 */
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"

#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/Internal/DigestCheckingForwarder.hpp"
#include "OrvaneStorage/Archive/Internal/ExtractCounter.hpp"
#include "OrvaneStorage/Archive/Internal/ExtractGate.hpp"
#include "OrvaneStorage/Archive/Internal/ExtractedItems.hpp"
#include "OrvaneStorage/Archive/Internal/StagingWriter.hpp"
#include "OrvaneStorage/Archive/Internal/WorkingFolderRemoval.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/QuotedName.hpp"
#include "Platform/RandomUUID.hpp"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <set>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::ZrkArchive {

namespace {

using platform::quoted;

using platform::FileDescriptor;

// The added slash keeps siblings apart: "a/b" covers "a/b/c" but not "a/bc".
bool isInside(const std::string& path, const std::string& selected) {
    return path == selected || path.starts_with(selected + "/");
}

// Sum of the file sizes, refused when it cannot be held together with the free-space floor.
std::int64_t coveredBytes(const std::vector<Manifest::Entry>& covered) {
    std::int64_t bytes = 0;
    for (const auto& entry : covered) {
        if (entry.t != Manifest::Kind::file) {
            continue;
        }
        // Compares by subtraction, because adding first could overflow. Earlier passes kept the
        // sum within the limit, so the right side stays at zero or above. The bound also holds for
        // allocatedBytes, which counts no entry above its size, so adding the floor to it later
        // cannot overflow.
        if (entry.s < 0 ||
            entry.s > std::numeric_limits<std::int64_t>::max() - freeSpaceFloor - bytes) {
            throw ArchiveError::failed("The archive's table of contents cannot be read.");
        }
        bytes += entry.s;
    }
    return bytes;
}

// What the covered files will take on disk: a file with holes no more than it took when it
// was archived, and the names of one link group one file.
std::int64_t allocatedBytes(const std::vector<Manifest::Entry>& covered) {
    std::int64_t bytes = 0;
    std::set<std::int64_t> groups;
    for (const auto& entry : covered) {
        // Three names of one link group with 100 bytes each count 100 in total, taken from the
        // first.
        if (entry.t != Manifest::Kind::file || (entry.h && !groups.insert(*entry.h).second)) {
            continue;
        }
        // A file of 1000000 bytes that took 4096 counts 4096; a missing, negative or larger figure
        // falls back to the size.
        bytes += entry.a && *entry.a >= 0 && *entry.a < entry.s ? *entry.a : entry.s;
    }
    return bytes;
}

// Walks both trees side by side from rel downwards. Two folders can be merged, so they are
// descended into and are no conflict themselves; a path found on one side only ends the walk
// there, as nothing stands in its way.
void conflictWalk(const std::string& staging, const std::string& destination,
                  const std::string& rel, std::vector<Conflict>& conflicts) {
    const auto source = examined(staging + "/" + rel);
    const auto target = examined(destination + "/" + rel);
    if (!source || !target) {
        return;
    }
    const auto sourceType = source->st_mode & S_IFMT;
    const auto targetType = target->st_mode & S_IFMT;
    if (S_ISDIR(source->st_mode) && S_ISDIR(target->st_mode)) {
        for (const auto& name : sortedNames(staging + "/" + rel)) {
            conflictWalk(staging, destination, rel + "/" + name, conflicts);
        }
        return;
    }
    if (sourceType == targetType) {
        if (!sameContent(staging + "/" + rel, destination + "/" + rel, sourceType)) {
            conflicts.push_back({rel, "the file there is different"});
        }
        return;
    }
    if (S_ISDIR(target->st_mode)) {
        conflicts.push_back({rel, "a folder with this name is there"});
    } else if (S_ISDIR(source->st_mode)) {
        conflicts.push_back({rel, "a file with this name is there"});
    } else {
        conflicts.push_back({rel, "something else with this name is there"});
    }
}

// The working folder beside the archive, removed again unless the preparation succeeds.
class WorkingFolder {
public:
    // Opens the destination once and makes, reopens and removes the folder relative to that
    // descriptor, so a destination path renamed meanwhile cannot redirect these steps. Throws
    // ArchiveError when one of them fails.
    WorkingFolder(const std::string& destination) {
        destinationFD_.reset(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const auto uuid = platform::randomUUID();
        if (!destinationFD_ || !uuid) {
            throw notCreated();
        }
        name_ = ".kestrin-extract-" + uuid->substr(0, 8);
        // mkdirat fails on a name that exists, so another run's folder is not taken over; mode
        // 0700 gives access to the owner only.
        if (::mkdirat(destinationFD_.get(), name_.c_str(), 0700) != 0) {
            throw notCreated();
        }
        fd_.reset(::openat(destinationFD_.get(), name_.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A lock that cannot be taken is treated like a folder that cannot be opened, so one
        // branch below handles both.
        try {
            lock_ = std::make_shared<const WorkLock>(destinationFD_.get(), name_);
        } catch (const std::system_error&) {
            fd_.reset();
        }
        if (!fd_) {
            // Called by hand because the destructor does not run for an object whose constructor
            // throws.
            remove();
            throw notCreated();
        }
        path_ = destination + "/" + name_;
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    // Members are destroyed after this body, so the lock is still held while the folder is
    // removed.
    ~WorkingFolder() {
        if (!kept_) {
            remove();
        }
    }

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // The folder's lock, for whoever holds the folder once it is kept.
    const std::shared_ptr<const WorkLock>& lock() const { return lock_; }
    void keep() { kept_ = true; }

private:
    static ArchiveError notCreated() {
        return ArchiveError::failed("A working folder could not be created next to the archive.");
    }
    void remove() {
        fd_.reset();
        archive_detail::removeWorkingFolder(destinationFD_.get(), name_);
    }

    FileDescriptor destinationFD_;
    FileDescriptor fd_;
    std::shared_ptr<const WorkLock> lock_;
    std::string name_;
    std::string path_;
    bool kept_ = false;
};

// Turns an error of the run into the one the caller sees.
[[noreturn]] void rethrowRunError(const ExtractCounter& counter, const ExtractGate& gate) {
    const auto framed = [&gate](const std::string& description) {
        return ArchiveError::failed("Extracting failed: " + gate.failure().value_or(description) +
                                    ". Nothing was changed.");
    };
    // Must run inside a catch block: the bare throw raises the error being handled again, and
    // without one it would end the program. A requested stop wins over the error it may have
    // caused, then comes the gate's reason, then the error itself.
    try {
        throw;
    } catch (const ArchiveError&) {
        if (counter.stopRequested()) {
            throw ArchiveError::stopped();
        }
        // The reading ends with its own error when the gate cancels it.
        if (gate.failure()) {
            // The empty text is not shown, since framed prefers the gate's failure, which is set
            // here.
            throw framed("");
        }
        // Rethrowing in place keeps the actual type, so an ArchiveFormatError arrives with its
        // reason.
        throw;
    } catch (const std::exception& error) {
        if (counter.stopRequested()) {
            throw ArchiveError::stopped();
        }
        throw framed(error.what());
    }
}

} // namespace

// Drops paths that lie beneath another selected one: "a", "a/b" and "ab" leave "a" and "ab". Exact
// duplicates stay, since a path does not count as beneath itself. The order is kept.
std::vector<std::string> reducedSelection(const std::vector<std::string>& selection) {
    std::vector<std::string> reduced;
    for (const auto& path : selection) {
        const bool beneathAnother =
            std::any_of(selection.begin(), selection.end(), [&](const std::string& other) {
                return other != path && path.starts_with(other + "/");
            });
        if (!beneathAnother) {
            reduced.push_back(path);
        }
    }
    return reduced;
}

// No selection covers everything, while a selection without paths covers nothing. A selected
// folder brings in what lies beneath it, but not the folders above it.
std::vector<Manifest::Entry> entries(const Manifest& manifest, const Selection& covering) {
    if (!covering) {
        return manifest.entries;
    }
    std::vector<Manifest::Entry> covered;
    for (const auto& entry : manifest.entries) {
        if (std::any_of(covering->begin(), covering->end(),
                        [&](const std::string& selected) { return isInside(entry.p, selected); })) {
            covered.push_back(entry);
        }
    }
    return covered;
}

// The checks that need no unpacking come first, so a bad manifest, an unwritable folder or a lack
// of space is reported before a working folder is made.
Prepared prepareExtraction(const std::string& archive, const Selection& selection,
                           const std::shared_ptr<CompressionStop>& stop, const Progress& progress) {
    Prepared prepared;
    prepared.archive = archive;
    prepared.manifest = readManifest(archive);
    const auto slash = archive.rfind('/');
    // "/home/a/x.zrk" gives "/home/a"; "/x.zrk" gives "/", where cutting at the slash would leave
    // an empty path.
    prepared.destination =
        slash == 0 || slash == std::string::npos ? "/" : archive.substr(0, slash);
    if (selection) {
        prepared.selection = reducedSelection(*selection);
    }
    const auto covered = entries(prepared.manifest, prepared.selection);
    prepared.bytes = coveredBytes(covered);
    if (::access(prepared.destination.c_str(), W_OK | X_OK) != 0) {
        throw ArchiveError::refused(
            "The folder the archive is in is read-only, so nothing can be extracted next to it.");
    }
    const std::int64_t needed = allocatedBytes(covered);
    // When the free space cannot be read, the check is passed over and the run goes on.
    if (const auto free = freeSpace(prepared.destination);
        free && *free < needed + freeSpaceFloor) {
        throw ArchiveError::refused("Not enough free space: extracting needs " +
                                    Format::bytes(needed) + ", " + Format::bytes(*free) +
                                    " is free.");
    }
    // What an earlier run here left when it was killed goes first.
    removeAbandonedWork(prepared.destination);
    WorkingFolder working(prepared.destination);
    prepared.staging = working.path();
    prepared.stagingLock = working.lock();

    // The gate and the counter are declared outside the try, because the catch asks them why the
    // run ended.
    ExtractGate gate(prepared.manifest, prepared.selection);
    ExtractCounter counter(prepared.bytes, stop, progress);
    if (progress) {
        progress(Phase::extracting, 0, prepared.bytes);
    }
    StagingWriter writer(working.fd());
    DigestCheckingForwarder forwarder(writer, counter);
    try {
        decode(archive, forwarder,
               [&gate](EntryMessage message, std::string_view path, const ArchiveHeader* header) {
                   return gate.decide(message, path, header);
               });
    } catch (...) {
        rethrowRunError(counter, gate);
    }
    // The forwarder and the gate can also record a failure without an exception leaving decode, so
    // a normal return does not yet mean success.
    if (forwarder.failure()) {
        throw ArchiveError::failed(*forwarder.failure());
    }
    if (gate.failure()) {
        throw ArchiveError::failed(*gate.failure());
    }

    const std::set<std::string> skipped(writer.skipped().begin(), writer.skipped().end());
    for (const auto& entry : covered) {
        // An entry is excused only when the manifest lists it as other and the writer reports it
        // skipped. That adds a problem and the run goes on; a missing file or folder ends it.
        if (entry.t == Manifest::Kind::other && skipped.contains(entry.p)) {
            prepared.problems.push_back(quoted(entry.p) +
                                        " was not extracted: sockets and devices are never made "
                                        "from an archive.");
            continue;
        }
        struct stat status {};
        // Catches an entry that the manifest lists but the stream did not bring. Links are not
        // followed, so a link is judged as itself and not by its target.
        if (::fstatat(working.fd(), entry.p.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw ArchiveError::failed(quoted(entry.p) +
                                       " did not come out of the archive. Nothing was changed.");
        }
        if (!arrivedAsListed(status, entry)) {
            throw ArchiveError::failed(quoted(entry.p) +
                                       " came out of the archive damaged. Nothing was changed.");
        }
    }

    prepared.conflicts =
        findConflicts(prepared.staging, prepared.destination, prepared.manifest.root);
    for (const auto& conflict : prepared.conflicts) {
        // Records which kind of item lies at each conflicting path now; one that has vanished
        // since the walk gets no record.
        if (const auto status = examined(prepared.destination + "/" + conflict.path)) {
            prepared.conflictTypes.emplace(conflict.path, status->st_mode & S_IFMT);
        }
    }
    // Comes last, so that a throw in a step above still leaves the folder to the destructor.
    working.keep();
    return prepared;
}

// The paths in the result are relative to both folders and begin with top.
std::vector<Conflict> findConflicts(const std::string& staging, const std::string& destination,
                                    const std::string& top) {
    std::vector<Conflict> conflicts;
    conflictWalk(staging, destination, top, conflicts);
    return conflicts;
}

// Expects the S_IFMT bits that both items share. Links are compared by their target text and
// regular files by size and digest; other kinds are not read and count as the same.
bool sameContent(const std::string& a, const std::string& b, std::uint32_t kind) {
    if (kind == S_IFLNK) {
        const auto target = [](const std::string& path) -> std::optional<std::string> {
            std::string text(4096, '\0');
            const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
            // readlink cuts a long target without an error, so a result that fills the whole
            // buffer may be incomplete and is not used.
            if (length < 0 || static_cast<std::size_t>(length) == text.size()) {
                return std::nullopt;
            }
            text.resize(static_cast<std::size_t>(length));
            return text;
        };
        return target(a) == target(b);
    }
    if (kind == S_IFREG) {
        const auto first = examined(a);
        const auto second = examined(b);
        // Different sizes settle the question without reading either file, and an item that cannot
        // be examined counts as different.
        if (!first || !second || first->st_size != second->st_size) {
            return false;
        }
        return sha256(a) == sha256(b);
    }
    return true;
}

} // namespace orvane::ZrkArchive
