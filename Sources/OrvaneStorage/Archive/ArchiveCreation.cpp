/*
 * Replaces a file or folder with an archive written next to it. A run checks that the item may be
 * archived, lists it in a manifest, writes a hidden partial file, verifies that file against what
 * was packed, gives it its final name and then removes the original. This order is what protects
 * the data: removal starts after the verified archive is in place, and an archive error before
 * that point deletes the partial file and puts the item back. The manifest, the digests taken
 * while packing and the objects recorded by the check are handed from step to step, while one
 * descriptor of the parent folder serves the steps that create, rename and unlink there.
 */
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"

#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Archive/ArchiveEncoder.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/BlockStreamWriter.hpp"
#include "OrvaneStorage/Archive/DirectoryWriter.hpp"
#include "OrvaneStorage/Archive/Internal/CheckedRemoval.hpp"
#include "OrvaneStorage/Archive/Internal/EntryDigest.hpp"
#include "OrvaneStorage/Archive/Internal/ItemAside.hpp"
#include "OrvaneStorage/Archive/Internal/OriginalChecker.hpp"
#include "OrvaneStorage/Archive/Internal/VolumeAnswer.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileSystemType.hpp"
#include "Platform/MountTable.hpp"
#include "Platform/QuotedName.hpp"
#include "Platform/RandomUUID.hpp"
#include "Platform/ResolvedPath.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace orvane::ZrkArchive {

namespace {

using platform::quoted;

using platform::FileDescriptor;

// The shortest time between two progress reports during writing.
constexpr auto reportInterval = std::chrono::milliseconds(200);

// Expects an absolute path without a trailing slash: "/home/u/x" gives "/home/u", and "/x" gives
// "/" instead of an empty string.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

using platform::SystemFiles::entryExists;

// Other errors than ENOENT, such as an I/O error, do not prove that the item is gone and count as
// still there. A dangling link counts as there too, since lstat does not follow it.
bool isGone(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// A run without a stop object cannot be stopped.
bool stopRequested(const std::shared_ptr<CompressionStop>& stop) {
    return stop && stop->isRequested();
}

double modificationTime(const struct stat& status) {
    return static_cast<double>(status.st_mtim.tv_sec) +
           static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

// Sockets and devices cannot be packed into a file; they are left where they are.
bool isLeftOut(const struct stat& status) {
    return S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
}

// An immutable or append-only object cannot be unlinked. The mask holds the attributes that the
// file system reports at all, so an unsupported bit does not count; a failed statx counts as not
// locked and leaves the error to later steps.
bool isLocked(const std::string& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, 0, &status) !=
        0) {
        return false;
    }
    const std::uint64_t locking = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    return (status.stx_attributes & status.stx_attributes_mask & locking) != 0;
}

// The walk that makes the manifest: depth first, names in byte order, never following a link
// or crossing into another volume.
class ManifestWalk {
public:
    ManifestWalk(std::string parent, std::shared_ptr<CompressionStop> stop)
        : parent_(std::move(parent)), stop_(std::move(stop)) {}

    // Adds the object at `rel`, a path that starts with the item's own name, and recurses through
    // folder(). Whatever would later prevent packing or removal throws here, while nothing on disk
    // has been changed yet.
    void walk(const std::string& rel, const struct stat& status) {
        if (stopRequested(stop_)) {
            throw ArchiveError::stopped();
        }
        const std::string path = parent_ + "/" + rel;
        if (isLocked(path)) {
            throw ArchiveError::refused(
                quoted(rel) + " is locked, so it could not be removed after archiving. "
                              "Clear its immutable flag first (chattr -i, as the administrator).");
        }
        const double m = modificationTime(status);
        if (S_ISREG(status.st_mode)) {
            if (::access(path.c_str(), R_OK) != 0) {
                throw ArchiveError::refused(quoted(rel) +
                                            " cannot be read, so it cannot be archived.");
            }
            manifest.files += 1;
            manifest.bytes += status.st_size;
            Manifest::Entry entry{rel, Manifest::Kind::file, status.st_size, m};
            // st_blocks counts units of 512 bytes whatever the block size of the volume. A file of
            // 1048576 bytes with 8 blocks has 4096 bytes allocated, so `a` becomes 4096; a file
            // with its full size allocated leaves `a` absent.
            if (const std::int64_t allocated = std::int64_t{status.st_blocks} * 512;
                allocated < status.st_size) {
                entry.a = allocated;
            }
            if (status.st_nlink > 1) {
                // emplace keeps the number of a file met before, so two names of one file share a
                // group: the first such file gets 1, the next different one 2. A file whose other
                // names lie outside the item gets a group as well.
                const auto [group, added] =
                    linkGroups_.emplace(FileIdentity::of(status), linkGroups_.size() + 1);
                entry.h = static_cast<std::int64_t>(group->second);
            }
            manifest.entries.push_back(std::move(entry));
        } else if (S_ISLNK(status.st_mode)) {
            manifest.entries.push_back({rel, Manifest::Kind::link, status.st_size, m});
        } else if (!S_ISDIR(status.st_mode)) {
            if (!isLeftOut(status)) {
                manifest.entries.push_back({rel, Manifest::Kind::other, 0, m});
            }
        } else {
            folder(rel, path, status, m);
        }
    }

    // Filled during the walk and moved out by scan() afterwards; incomplete if the walk threw.
    Manifest manifest;

private:
    void folder(const std::string& rel, const std::string& path, const struct stat& status,
                double m) {
        // Reading is needed to list the names, and the search right to reach what lies under them.
        if (::access(path.c_str(), R_OK | X_OK) != 0) {
            throw ArchiveError::refused("The folder " + quoted(rel) +
                                        " cannot be read, so it cannot be archived.");
        }
        // Removing an entry needs write access to the folder that holds it, so this is checked
        // before any work is spent on packing.
        if (::access(path.c_str(), W_OK) != 0) {
            throw ArchiveError::refused(
                "The folder " + quoted(rel) +
                " is read-only, so it could not be removed after archiving.");
        }
        manifest.folders += 1;
        // Recorded before its contents, so a folder precedes everything inside it in the manifest.
        manifest.entries.push_back({rel, Manifest::Kind::folder, 0, m});
        std::vector<std::string> names;
        {
            // Lives in its own block, so that it ends before the recursion below and a deep tree
            // does not keep a stream open for every level.
            const platform::DirectoryStream listing(::opendir(path.c_str()));
            if (!listing) {
                throw ArchiveError::refused("The folder " + quoted(rel) +
                                            " cannot be read: " + platform::errorMessage(errno));
            }
            while (const dirent* record = ::readdir(listing.get())) {
                const std::string name(record->d_name);
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
        }
        // readdir gives the names in no particular order; sorting makes the list depend on the
        // tree alone.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            const std::string childRel = rel + "/" + name;
            struct stat child {};
            if (::lstat((path + "/" + name).c_str(), &child) != 0) {
                throw ArchiveError::refused(quoted(childRel) +
                                            " vanished while it was being listed.");
            }
            // Compared with the folder directly above. As this holds at each level, everything in
            // the manifest lies on the same device as the item.
            if (child.st_dev != status.st_dev) {
                throw ArchiveError::refused(quoted(childRel) +
                                            " is another volume mounted inside it.");
            }
            walk(childRel, child);
        }
    }

    // The folder that holds the item; `rel` paths are joined to it.
    std::string parent_;
    std::shared_ptr<CompressionStop> stop_;
    // The link group of each file with more than one name, numbered from 1 as they are met.
    std::unordered_map<FileIdentity, std::size_t> linkGroups_;
};

// Joins the holders into a phrase: "a", "a and b" or "a, b and c". Without a known holder it still
// gives a subject that fits the sentence.
std::string who(const std::vector<OpenFiles::Holder>& holders) {
    if (holders.empty()) {
        return "an app or process";
    }
    std::string text = holders.front().text;
    for (std::size_t index = 1; index < holders.size(); ++index) {
        text += (index + 1 == holders.size() ? " and " : ", ") + holders[index].text;
    }
    return text;
}

// Builds the error for an item with open files. `open` must not be empty, and each path must be
// `item` itself or lie under it. Paths with the same holders are grouped, so one program holding a
// hundred files gives one clause instead of a hundred.
ArchiveError openMessage(const std::vector<std::string>& open, const std::string& item) {
    const auto holdersByPath = OpenFiles::holdersOfEach(open);
    struct Group {
        std::vector<std::string> paths;
        std::vector<OpenFiles::Holder> holders;
    };
    std::vector<Group> groups;
    const auto textsOf = [](const std::vector<OpenFiles::Holder>& holders) {
        std::vector<std::string> texts;
        for (const auto& holder : holders) {
            texts.push_back(holder.text);
        }
        return texts;
    };
    for (const auto& path : open) {
        const auto found = holdersByPath.find(path);
        const std::vector<OpenFiles::Holder> holders =
            found == holdersByPath.end() ? std::vector<OpenFiles::Holder>{} : found->second;
        // Holders are compared by their display texts, in order. Groups stay in the order of their
        // first path.
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& group) {
            return textsOf(group.holders) == textsOf(holders);
        });
        if (same == groups.end()) {
            groups.push_back({{path}, holders});
        } else {
            same->paths.push_back(path);
        }
    }
    // With the item "/home/u/p", the path "/home/u/p/a/b" is shown as "a/b"; the item itself is
    // shown by its name.
    const auto display = [&item](const std::string& path) {
        return path == item ? nameOf(item) : path.substr(item.size() + 1);
    };
    std::vector<OpenFiles::Holder> all;
    for (const auto& group : groups) {
        all.insert(all.end(), group.holders.begin(), group.holders.end());
    }
    std::set<std::string> apps;
    // `all` may hold the same holder once per group. This counts those repeats as well, so
    // comparing it with the size of `all` tells whether every holder is an app.
    std::size_t withApp = 0;
    std::set<std::string> texts;
    for (const auto& holder : all) {
        if (holder.app) {
            apps.insert(*holder.app);
            ++withApp;
        }
        texts.insert(holder.text);
    }
    const std::string pronoun = open.size() == 1 ? "it" : "them";
    std::string advice;
    if (all.empty()) {
        advice = "Close " + pronoun + ", then archive again.";
    } else if (withApp == all.size() && apps.size() == 1) {
        // One app holds everything, so it can be named.
        advice = "Close " + pronoun + " there or quit " + *apps.begin() + ", then archive again.";
    } else if (withApp == all.size()) {
        advice = "Close them there or quit those apps, then archive again.";
    } else if (withApp > 0) {
        // Apps and other processes are mixed, so the advice has to fit both.
        advice = "Close them or stop those processes, then archive again.";
    } else {
        advice = texts.size() == 1 ? "Stop that process, then archive again."
                                   : "Stop those processes, then archive again.";
    }
    std::string text;
    if (open.size() == 1) {
        text = quoted(display(open.front())) + " is open in " + who(groups.front().holders) + ". " +
               advice;
    } else {
        std::vector<std::string> lines;
        // At most three groups are spelled out and the rest is summed up. With groups of 2, 1, 1,
        // 4 and 1 paths, the last part says "5 more held by 2 others".
        for (std::size_t index = 0; index < groups.size() && index < 3; ++index) {
            const auto& group = groups[index];
            std::string line = quoted(display(group.paths.front()));
            if (group.paths.size() >= 2) {
                line += " and " + std::to_string(group.paths.size() - 1) + " more";
            }
            lines.push_back(line + " (" + who(group.holders) + ")");
        }
        if (groups.size() > 3) {
            std::size_t rest = 0;
            for (std::size_t index = 3; index < groups.size(); ++index) {
                rest += groups[index].paths.size();
            }
            const std::size_t others = groups.size() - 3;
            lines.push_back(std::to_string(rest) + " more held by " + std::to_string(others) +
                            " other" + (others == 1 ? "" : "s"));
        }
        text = std::to_string(open.size()) + " files in it are open: ";
        for (std::size_t index = 0; index < lines.size(); ++index) {
            text += (index == 0 ? "" : "; ") + lines[index];
        }
        text += ". " + advice;
    }
    // The error also carries the holders as data, put together through OpenFiles::merge instead of
    // repeated for each group.
    std::vector<OpenFiles::Holder> merged;
    for (const auto& holder : all) {
        OpenFiles::merge(holder, merged);
    }
    return ArchiveError::inUse(text, merged);
}

// Makes the manifest of the item, with the cheap checks before the walk through the whole tree. It
// changes nothing on disk, so a throw from here needs no cleanup.
Manifest scan(const std::string& path, const std::set<std::string>& openFiles,
              const std::string& appVersion, const std::shared_ptr<CompressionStop>& stop) {
    const std::string parent = parentOf(path);
    // Creating the archive and renaming the item both change this folder, which takes write and
    // search rights.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) {
        throw ArchiveError::refused(
            "The folder it is in is read-only, so the archive cannot be written next to it.");
    }
    std::vector<std::string> open;
    for (const auto& candidate : openFiles) {
        // The added slash keeps a sibling out: "/home/u/p2" is not part of "/home/u/p".
        if (candidate == path || candidate.starts_with(path + "/")) {
            open.push_back(candidate);
        }
    }
    if (!open.empty()) {
        throw openMessage(open, path);
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        throw ArchiveError::refused("It no longer exists.");
    }
    if (isLeftOut(status)) {
        // An archive of it would hold nothing and stand for it all the same.
        throw ArchiveError::refused("It is a socket or device, which cannot be archived.");
    }
    ManifestWalk walk(parent, stop);
    // The walk starts from the item's name, so the paths in the manifest are relative to the
    // parent folder.
    walk.walk(nameOf(path), status);
    Manifest manifest = std::move(walk.manifest);
    // Only an archive that needs the newer format is written in it, so that every other one
    // stays readable by earlier versions.
    const bool hasHoles =
        std::any_of(manifest.entries.begin(), manifest.entries.end(),
                    [](const Manifest::Entry& entry) { return entry.a.has_value(); });
    // A single file with `a` set is enough to choose the format with holes.
    manifest.format = hasHoles ? holesFormatVersion : formatVersion;
    manifest.app = "Kestrin " + appVersion;
    // Whole seconds, as stored, so that the result equals the manifest read back.
    manifest.created = Date(std::floor(Date::now().secondsSince1970));
    manifest.root = nameOf(path);
    manifest.originalPath = path;
    manifest.isFolder = S_ISDIR(status.st_mode);
    return manifest;
}

// Turns the encoder's messages into writing progress and stop answers.
class WriteTracker {
public:
    WriteTracker(const Manifest& manifest, std::shared_ptr<CompressionStop> stop, Progress progress)
        : total_(manifest.bytes), stop_(std::move(stop)), progress_(std::move(progress)) {
        for (const auto& entry : manifest.entries) {
            // Links, folders and others count as 0, because the total covers the bytes of regular
            // files alone.
            sizes_.emplace(entry.p, entry.t == Manifest::Kind::file ? entry.s : 0);
        }
    }

    // Called for each encoder message that the handler in write() passes on. A requested stop is
    // answered with cancel whatever the message is, so a stop takes effect at the next message and
    // not in the middle of one.
    EntryMessageStatus message(EntryMessage message, std::string_view path) {
        if (stopRequested(stop_)) {
            return EntryMessageStatus::cancel;
        }
        if (message == EntryMessage::encodeWriting) {
            // A new path means that the previous one is finished, so its size is added now. With
            // files of 10 and 20 bytes, the count is 0 during the first and 10 during the second.
            // The last size is not added, so writing reports end short of the total.
            if (path != last_) {
                const auto found = sizes_.find(last_);
                done_ += found == sizes_.end() ? 0 : found->second;
                last_ = std::string(path);
            }
            const auto now = std::chrono::steady_clock::now();
            // The first message reports at once. Finished sizes are counted above even when the
            // report is held back, so the next one is up to date.
            if (progress_ && (!lastReport_ || now - *lastReport_ > reportInterval)) {
                lastReport_ = now;
                progress_(Phase::writing, done_, total_);
            }
        }
        return EntryMessageStatus::ok;
    }

private:
    std::map<std::string, std::int64_t, std::less<>> sizes_;
    std::int64_t total_;
    std::shared_ptr<CompressionStop> stop_;
    Progress progress_;
    // The path being written; empty before the first message, which then finds no size and adds
    // nothing.
    std::string last_;
    std::int64_t done_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
};

// Writes the archive into `fd`, the partial file made for it, from the item now named
// `onDiskName` in `parent`, digesting each entry into `packed` as it goes.
void write(const Manifest& manifest, const std::string& parent, const std::string& onDiskName,
           const FileDescriptor& fd, archive_detail::PackedEntries& packed,
           const std::shared_ptr<CompressionStop>& stop, const Progress& progress) {
    // Errors leave this function as ArchiveError, with a text that says what became of the item;
    // removing the partial file is left to the caller.
    WriteTracker tracker(manifest, stop, progress);
    try {
        // What the files hold (a file with holes only its data) sizes the compression.
        std::uint64_t expected = 0;
        for (const auto& entry : manifest.entries) {
            // A file of 1048576 bytes with 4096 allocated adds 4096, one without holes its full
            // size.
            expected += static_cast<std::uint64_t>(entry.a.value_or(entry.s));
        }
        BlockStreamWriter output(fd.get(), archiveBlockSize, 0, expected);
        output.spillInto(parent);
        ArchiveEncoder encoder(output, &packed);
        // The manifest goes in as the first entry, an ordinary file under a fixed path, so a
        // reader meets it before the contents it describes.
        const std::string json = encodedManifest(manifest);
        ArchiveHeader contents;
        contents.append(FieldKeys::TYP, static_cast<std::uint64_t>(EntryType::regularFile));
        contents.append(FieldKeys::PAT, std::string(manifestPath));
        contents.append(FieldKeys::MOD, std::uint64_t{0644});
        // The header announces the length of the data, so it must match the bytes given to
        // writeBlob below.
        contents.append(FieldKeys::DAT, FieldBlob{json.size()});
        encoder.writeHeader(contents);
        encoder.writeBlob(
            FieldKeys::DAT,
            std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        // Has to follow the format chosen in scan(), so that an archive in the older format
        // carries no fields for holes.
        const auto keys = FieldKeySet::parse(
            manifest.format >= holesFormatVersion ? itemFieldKeysWithHoles : itemFieldKeys);
        // Some messages come without a header; they go straight to the tracker.
        const auto handler = [&](EntryMessage message, std::string_view path,
                                 const ArchiveHeader* header) {
            // Sockets and devices stay on disk; the manifest does not list them either.
            if (header != nullptr) {
                const auto type = uint(*header, "TYP").value_or(0);
                if (type == static_cast<std::uint64_t>(EntryType::socket) ||
                    type == static_cast<std::uint64_t>(EntryType::characterDevice) ||
                    type == static_cast<std::uint64_t>(EntryType::blockDevice)) {
                    return EntryMessageStatus::skip;
                }
            }
            return tracker.message(message, path);
        };
        // The item is read under the name it has on disk now, while the name it had before goes in
        // as the manifest's root.
        DirectoryWriter::writeDirectoryContents(encoder, parent, onDiskName, *keys, handler,
                                                manifest.root);
        encoder.close();
        // Catches a stop that came after the last message, before time is spent on flushing to
        // disk.
        if (stopRequested(stop)) {
            throw ArchiveError::stopped();
        }
        // Durable before it can stand in for the item.
        if (::fsync(fd.get()) != 0) {
            throw std::system_error(errno, std::generic_category(), "fsync");
        }
    } catch (const ArchiveError&) {
        // Already worded for the user, so it is passed on without another prefix.
        throw;
    } catch (const std::exception& error) {
        // A cancelled encoder may end in a plain exception. The stop request decides here, so a
        // stop is not reported as a failed write.
        if (stopRequested(stop)) {
            throw ArchiveError::stopped();
        }
        // Null for exceptions without an error code; they fall through to the general text at the
        // end.
        const auto* system = dynamic_cast<const std::system_error*>(&error);
        if (system != nullptr && system->code().value() == ENOSPC) {
            throw ArchiveError::failed(
                "The disk filled up while the archive was being written. Nothing was changed.");
        }
        if (system != nullptr && volumeStoppedAnswering(system->code().value())) {
            // Promises less than the other texts: on a volume that no longer answers, putting the
            // item back under its name may fail, but nothing has been deleted.
            throw ArchiveError::failed(
                "Writing the archive failed: " + failureClause(system->code().value()) +
                ". Nothing was removed.");
        }
        throw ArchiveError::failed(std::string("Writing the archive failed: ") + error.what() +
                                   ". Nothing was changed.");
    }
}

// Makes renames and removals in the folder durable, which syncing the files themselves does not
// do. This is best effort: a folder that cannot be opened or synced is passed over.
void syncFolder(const std::string& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

// The programs that hold objects of the item open or mapped now, found where it lies now.
std::map<std::string, std::string> heldObjects(const std::string& item) {
    // Takes a fresh list of open files, because the set given to create() is older and knows the
    // item by its former path.
    std::vector<std::string> held;
    for (const auto& path : OpenFiles::paths()) {
        if (path == item || path.starts_with(item + "/")) {
            held.push_back(path);
        }
    }
    std::map<std::string, std::string> result;
    // Skips the search for holders in the usual case that nothing is open.
    if (held.empty()) {
        return result;
    }
    const auto holders = OpenFiles::holdersOfEach(held);
    for (const auto& path : held) {
        const auto found = holders.find(path);
        // A path whose holder is not found still gets an entry, so it still counts as held.
        result[path] =
            who(found == holders.end() ? std::vector<OpenFiles::Holder>{} : found->second);
    }
    return result;
}

// The one text of `problems` for what the removal kept, and where it is now.
std::string keptText(const std::vector<KeptObject>& kept, const std::optional<std::string>& stays) {
    // Gives the reason of the first kept object and, when there are several, their number: with
    // three kept, the text ends in "(3 items were kept in all)".
    std::string text = "The original could not be removed completely";
    text += kept.empty() ? "" : ": " + kept.front().reason;
    if (kept.size() > 1) {
        text += " (" + std::to_string(kept.size()) + " items were kept in all)";
    }
    text += ".";
    if (stays) {
        text += " " + *stays;
    }
    return text;
}

// The error of a run that ends with the item aside, once it is back, or with the sentence
// saying where it stays.
ArchiveError afterPuttingBack(const ArchiveError& error, ItemAside& aside) {
    // An absent answer means that the item has its name again and the error can go out unchanged.
    const auto stays = aside.putBack();
    if (!stays) {
        return error;
    }
    const std::string text = std::string(error.what()) + " " + *stays;
    // The text must be extended, so the error is built anew. A stop or an in-use error thereby
    // becomes a failure when the item stays aside, so that the user learns where it is.
    return error.errorCase() == ArchiveError::Case::refused ? ArchiveError::refused(text)
                                                            : ArchiveError::failed(text);
}

} // namespace

// Gives the first reason against archiving the item, or nothing when it may go ahead. It looks at
// the item and its place, not at its contents; scan() does that.
std::optional<std::string> refusal(const std::string& path, const std::string& home,
                                   const PathRefusal& policy) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return "It no longer exists.";
    }
    if (S_ISLNK(status.st_mode)) {
        return "It is a link; archive what it points to instead.";
    }
    // Judged by the name alone and without regard to case, so "A.ZRK" is refused too.
    const std::string lower = platform::asciiLowercased(path);
    if (lower.ends_with(".zrk")) {
        return "It is already a Kestrin archive.";
    }
    for (const std::string& root : InPlaceCompression::cloudRoots(home)) {
        if (path == root || path.starts_with(root + "/")) {
            return "It is in a folder a cloud service syncs; archiving would download every file "
                   "and upload the archive again.";
        }
    }
    // Decided on the resolved folder that holds the item, not on the text of the path.
    const auto resolvedParent = platform::resolvedPath(parentOf(path));
    const auto resolvedHome = platform::resolvedPath(home);
    // Both the text and the resolved folder must lie in the home folder. If "/home/u/link" points
    // to "/srv", then "/home/u/link/x" passes the first test and fails the second. The home folder
    // itself is refused, as is a path whose parent cannot be resolved. A home of "/" is handled
    // apart because adding a slash would give "//", which no resolved path starts with.
    const bool inside =
        path.starts_with(home + "/") && resolvedParent && resolvedHome &&
        (*resolvedParent == *resolvedHome ||
         resolvedParent->starts_with(*resolvedHome == "/" ? "/" : *resolvedHome + "/"));
    if (!inside) {
        return "Only items inside your home folder can be archived.";
    }
    if (policy) {
        if (auto message = policy(path)) {
            return message;
        }
    }
    // An item on another device than its parent is a mount point, which cannot be renamed or
    // removed like an ordinary entry.
    struct stat parentStatus {};
    if (::stat(parentOf(path).c_str(), &parentStatus) == 0 &&
        parentStatus.st_dev != status.st_dev) {
        return "It is another volume mounted here.";
    }
    return std::nullopt;
}

// Gives the first free name: the item's name plus the extension, then the name with " 2", " 3" and
// so on before the extension. Another program may take it right after the test, so the caller must
// still rename without overwriting.
std::string destination(const std::string& path) {
    const std::string base = parentOf(path) + "/" + nameOf(path);
    std::string candidate = base + "." + std::string(fileExtension);
    for (int number = 2; entryExists(candidate); ++number) {
        candidate = base + " " + std::to_string(number) + "." + std::string(fileExtension);
    }
    return candidate;
}

// Runs the whole job. Until the archive has its final name, trouble is thrown; after that, an
// incomplete removal is reported in the result, because a good archive exists by then.
CreateResult create(const std::string& path, const std::string& home, const PathRefusal& policy,
                    const std::set<std::string>& openFiles, const std::string& appVersion,
                    const std::shared_ptr<CompressionStop>& stop, const Progress& progress,
                    const std::shared_ptr<const platform::EntryCalls>& entries) {
    auto reason = refusal(path, home, policy);
    // Without this, an item left aside by a killed run would be refused as missing. The refusal is
    // then worked out again, as the item may be back.
    if (reason && !entryExists(path)) {
        // A run killed while the item was aside: it comes back under its name first.
        removeAbandonedWork(parentOf(path));
        reason = refusal(path, home, policy);
    }
    if (reason) {
        throw ArchiveError::refused(*reason);
    }
    if (progress) {
        progress(Phase::scanning, 0, 0);
    }
    const Manifest manifest = scan(path, openFiles, appVersion, stop);
    const std::string parent = parentOf(path);
    // An unknown amount of free space does not stop the run; a disk that fills up is then caught
    // while writing.
    if (const auto free = freeSpace(parent); free && *free < freeSpaceFloor) {
        throw ArchiveError::refused("The disk is almost full (" + Format::bytes(*free) + " free).");
    }
    const auto uuid = platform::randomUUID();
    if (!uuid) {
        throw ArchiveError::failed(
            "The archive file could not be created: " + platform::errorMessage(EIO) + ".");
    }
    // What an earlier run here left when it was killed goes first.
    removeAbandonedWork(parent);
    // The leading dot hides the file while it is incomplete. The same eight characters of the UUID
    // mark the partial, aside and removal names of this run.
    const std::string partialName = "." + manifest.root + ".zrk-partial-" + uuid->substr(0, 8);
    const std::string partial = parent + "/" + partialName;
    // Later calls name entries relative to this descriptor, so they keep acting on the same folder
    // even if its path changes meanwhile.
    const FileDescriptor parentFD(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // O_EXCL makes sure that the file is new and not one that somebody else put there. Without a
    // parent descriptor no second call is made, so errno below still tells of the first failure.
    const FileDescriptor fd(
        parentFD ? ::openat(parentFD.get(), partialName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                 : -1);
    if (!fd) {
        throw ArchiveError::failed(
            "The archive file could not be created: " + platform::errorMessage(errno) + ".");
    }
    // Held until the archive is in place, so no later run takes the file for abandoned.
    std::optional<WorkLock> held;
    try {
        held.emplace(parentFD.get(), partialName);
    } catch (const std::system_error& error) {
        ::unlinkat(parentFD.get(), partialName.c_str(), 0);
        throw ArchiveError::failed("The archive file could not be created: " +
                                   platform::errorMessage(error.code().value()) + ".");
    }
    // Packed, checked and removed where nothing can write into it through its old path; a
    // folder that no rename keeps whole stays in place, and each of its files is then set
    // apart on its own before its last read, as where no change time tells of writes.
    const bool movable =
        !manifest.isFolder ||
        platform::keepsFolderContentsOnRename(platform::MountTable::fileSystemTypeOf(
            platform::resolvedPath(parent).value_or(parent)));
    std::optional<ItemAside> aside;
    // From here on the partial file exists, so a failure to set the item aside has to delete it
    // before passing the error on.
    try {
        if (movable) {
            aside.emplace(parentFD.get(), manifest.root,
                          "." + manifest.root + ".zrk-aside-" + uuid->substr(0, 8), entries);
        } else {
            aside.emplace(parentFD.get(), manifest.root, ItemAside::InPlace{}, entries);
        }
    } catch (...) {
        ::unlinkat(parentFD.get(), partialName.c_str(), 0);
        throw;
    }
    const auto volume = platform::fileSystemType(*platform::SystemCalls::shared(), parentFD.get());
    // A program whose holdings cannot be read (another user's) may write through a shared
    // page that is dirty already, which moves no time: only reading every file again tells.
    const bool othersUnchecked = OpenFiles::survey().unreadProcesses > 0;
    // Change times are trusted when all of these hold: the item could be moved, the volume type is
    // known and keeps them, and the open files of every process could be read. One missing
    // condition turns this off for both the check and the removal.
    const bool stampsTell =
        movable && volume && platform::keepsChangeTime(*volume) && !othersUnchecked;
    // Declared outside the try block because the check fills it and the removal plan further down
    // uses it.
    CheckedObjects checked;
    struct timespec checkStarted {};
    std::string placed;
    try {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Taken before the first byte is read, so a change made during packing bears a later time
        // than this.
        const FieldTime started{now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec)};
        archive_detail::PackedEntries packed;
        write(manifest, parent, aside->asideName(), fd, packed, stop, progress);
        ::clock_gettime(CLOCK_REALTIME, &checkStarted);
        Packing packing(packed, started);
        // The check has to look for the originals under the same name that they were packed from.
        packing.onDiskName = aside->asideName();
        packing.checked = &checked;
        packing.changeTimeKept = stampsTell;
        // Must come before the rename, so that a file under the final name has passed the check.
        verifyAgainstPacking(partial, manifest, parent, packing, stop, progress);
        // The free name found may be taken before the rename. That gives EEXIST and another round
        // with the next free name; other errors end the run.
        while (true) {
            placed = destination(path);
            const std::string placedName = nameOf(placed);
            if (platform::exclusiveRename(*entries, parentFD.get(), partialName.c_str(),
                                          parentFD.get(), placedName.c_str()) == 0) {
                break;
            }
            if (errno != EEXIST) {
                throw ArchiveError::failed(
                    "The archive could not be put in place: " + failureClause(errno) + ".");
            }
        }
    } catch (const ArchiveError& error) {
        ::unlinkat(parentFD.get(), partialName.c_str(), 0);
        // The partial file is deleted first, then the item gets its name back, or the error says
        // where it stays.
        throw afterPuttingBack(error, *aside);
    } catch (...) {
        ::unlinkat(parentFD.get(), partialName.c_str(), 0);
        throw;
    }
    // The archive's name must be on disk before the original goes; otherwise a power cut could
    // leave neither of them.
    syncFolder(parent);
    CreateResult result;
    result.archive = placed;
    result.manifest = manifest;
    struct stat status {};
    // For information alone: a failed stat gives 0 and does not undo the run.
    result.archiveBytes = ::stat(placed.c_str(), &status) == 0 ? status.st_size : 0;
    if (progress) {
        progress(Phase::removing, 0, 0);
    }
    const std::string asidePath = parent + "/" + aside->asideName();
    const std::string runSuffix = uuid->substr(0, 8);
    // Joins what the earlier steps learned, so that the removal can compare each object with what
    // was checked. The releaseItem callback refers to the local `aside`, so the plan must not
    // outlive this call. The holders are looked up at this point, as late as possible before the
    // removal.
    RemovalPlan plan{.manifest = manifest,
                     .folder = parent,
                     .folderFD = parentFD.get(),
                     .onDiskName = aside->asideName(),
                     .itemFD = aside->lockDescriptor(),
                     .releaseItem = [&aside] { aside->unlock(); },
                     .checked = checked,
                     .heldBy = heldObjects(asidePath),
                     .changeTimeKept = stampsTell,
                     .checkStarted = checkStarted,
                     .workingName = manifest.isFolder
                                        ? ".zrk-removing-" + runSuffix
                                        : "." + manifest.root + ".zrk-removing-" + runSuffix,
                     .entries = entries,
                     .progress = progress};
    const auto kept = removeChecked(plan);
    syncFolder(parent);
    // Whatever the removal kept goes back under the item's name; the answer is a sentence when
    // that did not work.
    const auto stays = aside->putBack();
    if (!kept.empty() || stays) {
        result.problems.push_back(keptText(kept, stays));
    }
    // Tells the user that some processes could not be examined, even when everything was removed.
    if (othersUnchecked) {
        result.notes.emplace_back(uncheckedOthersNote);
    }
    // The second sync after the removal covers the rename that putting back may have made.
    syncFolder(parent);
    // Told by the volume itself: one that stopped answering may still hold all of it.
    result.removedOriginal = kept.empty() && isGone(path) && isGone(asidePath);
    return result;
}

} // namespace orvane::ZrkArchive
