/*
 * Turns a stream of archive headers and blobs into files, folders, symbolic links and FIFOs
 * beneath a staging folder. A header finishes the entry before it and starts the new one, whose
 * blobs then follow; the next header or the close applies what had to wait. A regular file's data
 * goes to its sparse writer or, for a later name of a link group, is compared with the group's
 * first file and copied out only when they differ. A map of holes must be complete before the data
 * it places. Folder modes wait for the close.
 */
#include "OrvaneStorage/Archive/Internal/StagingWriter.hpp"

#include "OrvaneStorage/Archive/Internal/BeneathOpen.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace orvane::ZrkArchive {

namespace {

using archive_detail::openBeneath;
using platform::FileDescriptor;

// Reports the errno of the call that just failed, so errno must still be that call's; the checks
// of the map of holes set EINVAL themselves before coming here.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), what + " “" + path + "”");
}

// Gives "c" for "a/b/c" and for a plain "c"; the *at calls take it together with the descriptor
// from openParent.
std::string leafOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Applies the "user." attributes of an encoded list (records of a 32-bit little-endian size,
// the name and a zero byte, then the value); anything else in it is left out.
void restoreAttributes(int fd, const std::vector<std::uint8_t>& list) {
    std::size_t at = 0;
    // Each size is checked against what is left before `at` moves on, so `at` never passes the end
    // and this subtraction cannot wrap.
    while (list.size() - at >= 4) {
        std::uint32_t size = 0;
        // Goes from the highest byte to the lowest, so the bytes 0F 00 00 00 give 15 on a machine
        // of either byte order.
        for (int index = 3; index >= 0; --index) {
            size = (size << 8) | list[at + static_cast<std::size_t>(index)];
        }
        // The size counts its own four bytes, so 5 is the least that leaves room for the zero
        // byte, and a size of 0 would keep the loop in place for ever. A bad size hides where the
        // next record starts, so the walk ends there and keeps what it has set.
        if (size < 5 || size > list.size() - at) {
            return;
        }
        const char* record = reinterpret_cast<const char*>(list.data() + at + 4);
        const std::size_t length = size - 4;
        // The search stops at the record's end; a name without its zero byte then fills the whole
        // length and fails the test below.
        const std::string name(record, ::strnlen(record, length));
        if (name.size() < length && name.starts_with("user.")) {
            // For a record of size 15 named "user.a", the length is 11 and the value has 11 - 6 -
            // 1 = 4 bytes.
            const std::size_t valueSize = length - name.size() - 1;
            ::fsetxattr(fd, name.c_str(), record + name.size() + 1, valueSize, 0);
        }
        at += size;
    }
}

// A header without a data blob gives 0, which makes an empty file or one that is all hole.
std::uint64_t dataSize(const ArchiveHeader& header) {
    const FieldValue* value = header.field(FieldKeys::DAT);
    const auto* blob = value != nullptr ? std::get_if<FieldBlob>(value) : nullptr;
    return blob != nullptr ? blob->size : 0;
}

// UTIME_OMIT leaves a time as it is. Nanoseconds of a full second or more are turned away because
// the system calls refuse them or, for UTIME_NOW and UTIME_OMIT, take them as commands.
timespec modifiedTime(const std::optional<std::pair<std::int64_t, std::uint32_t>>& modified) {
    if (!modified || modified->second >= 1'000'000'000U) {
        return timespec{0, UTIME_OMIT};
    }
    return timespec{static_cast<time_t>(modified->first), static_cast<long>(modified->second)};
}

} // namespace

// For "a/b/c" this opens "a/b", for "c" the staging folder itself. The parent must exist already,
// so a folder's header has to come before those of its contents.
FileDescriptor StagingWriter::openParent(const std::string& path) const {
    const auto slash = path.rfind('/');
    FileDescriptor parent =
        slash == std::string::npos
            ? openBeneath(staging_, ".", O_RDONLY | O_DIRECTORY)
            : openBeneath(staging_, path.substr(0, slash), O_RDONLY | O_DIRECTORY);
    if (!parent) {
        fail("cannot open the folder of", path);
    }
    return parent;
}

// Finishing the previous entry first completes its data on file, which a later name of the same
// link group may be compared with at once. If making the new object throws, no entry is current
// and blobs that still come are ignored.
void StagingWriter::writeHeader(const ArchiveHeader& header) {
    finishEntry();
    Entry entry;
    entry.path = string(header, "PAT").value_or("");
    entry.type = uint(header, "TYP").value_or(0);
    // Bits above the permissions are dropped: 04755 becomes 0755, without set-user-ID.
    entry.mode = static_cast<mode_t>(uint(header, "MOD").value_or(0644) & 0777);
    if (const FieldValue* time = header.field(FieldKeys::MTM)) {
        if (const auto* value = std::get_if<FieldTime>(time)) {
            entry.modified = std::make_pair(value->seconds, value->nanoseconds);
        }
    }
    const std::string leaf = leafOf(entry.path);
    switch (static_cast<EntryType>(entry.type)) {
    case EntryType::regularFile: {
        entry.dataSize = dataSize(header);
        entry.sparse = header.field(FieldKeys::SPM) != nullptr;
        // The data blob of a file with holes carries only its extents, so the full length comes
        // from the header: one 4096-byte extent in a 1 MiB file gives a dataSize of 4096 and a
        // size of 1048576.
        entry.size = entry.sparse ? uint(header, "SIZ").value_or(0) : entry.dataSize;
        const auto group = uint(header, "HLC");
        const auto first = group ? linkGroups_.find(*group) : linkGroups_.end();
        // A different size already rules out equal contents, so such a name becomes a file of its
        // own at once and the group keeps its first file.
        if (first != linkGroups_.end() && first->second.second == entry.size) {
            LinkSource source{first->second.first,
                              openBeneath(staging_, first->second.first, O_RDONLY), 0,
                              std::nullopt};
            if (!source.file) {
                fail("cannot open", source.path);
            }
            // Nothing is created at this path while the data still matches; linkat needs the name
            // to be free.
            entry.linkTo = std::move(source);
        } else {
            if (group && first == linkGroups_.end()) {
                linkGroups_.emplace(*group, std::make_pair(entry.path, entry.size));
            }
            createFile(entry);
        }
        break;
    }
    case EntryType::directory:
        // The folder stays open to its owner while entries are made inside; a final mode such as
        // 0555 would refuse them, so it is kept for close().
        if (::mkdirat(openParent(entry.path).get(), leaf.c_str(), 0700) != 0) {
            fail("cannot create", entry.path);
        }
        folders_.emplace_back(entry.path, entry.mode);
        break;
    case EntryType::link: {
        const auto target = string(header, "LNK").value_or("");
        if (::symlinkat(target.c_str(), openParent(entry.path).get(), leaf.c_str()) != 0) {
            fail("cannot create", entry.path);
        }
        break;
    }
    case EntryType::fifo:
        if (::mkfifoat(openParent(entry.path).get(), leaf.c_str(), 0600) != 0) {
            fail("cannot create", entry.path);
        }
        break;
    default:
        // Sockets and devices are never made from an archive; the caller names them.
        skipped_.push_back(entry.path);
        break;
    }
    // Skipped entries become current too, so that their blobs are taken and dropped rather than
    // reaching another entry.
    current_ = std::move(entry);
}

void StagingWriter::writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) {
    if (!current_) {
        return;
    }
    // A piece may end in the middle of a record, so the list is only gathered here and read as a
    // whole in finishEntry().
    if (key == FieldKeys::XAT) {
        current_->attributes.insert(current_->attributes.end(), bytes.begin(), bytes.end());
        return;
    }
    if (static_cast<EntryType>(current_->type) != EntryType::regularFile) {
        return;
    }
    // Pieces of the map count only until the first data piece has decoded it; later ones fall
    // through and are ignored.
    if (key == FieldKeys::SPM && current_->sparse && !current_->extents) {
        // Tested before the bytes are added, so a damaged archive cannot make the map grow past
        // the limit in memory.
        if (current_->extentBytes.size() + bytes.size() > archive_detail::largestExtentMapSize) {
            errno = EINVAL;
            fail("the map of holes is damaged in", current_->path);
        }
        current_->extentBytes.insert(current_->extentBytes.end(), bytes.begin(), bytes.end());
        return;
    }
    if (key != FieldKeys::DAT) {
        return;
    }
    // The first data piece shows that the map is complete. It must be placed before anything is
    // compared or appended.
    if (current_->sparse && !current_->extents) {
        readMap(*current_);
        placeByMap(*current_);
    }
    if (current_->linkTo) {
        if (matchesLinkSource(*current_->linkTo, bytes)) {
            return;
        }
        // Only whole pieces count as matched, so this copies the earlier ones and the current
        // piece is then appended from its first byte. If the third piece of 64 KiB differs, 128
        // KiB are copied first.
        writeWithoutLink(*current_);
    }
    if (!current_->data->append(bytes)) {
        fail("cannot write", current_->path);
    }
}

void StagingWriter::createFile(Entry& entry) const {
    entry.file = openBeneath(staging_, entry.path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!entry.file) {
        fail("cannot create", entry.path);
    }
    // The writer holds the bare descriptor number, so `entry.file` has to stay open until the
    // writer has finished.
    entry.data.emplace(entry.file.get());
}

void StagingWriter::readMap(Entry& entry) const {
    entry.extents = archive_detail::decodedExtents(entry.extentBytes, entry.size, entry.dataSize);
    // Assigning a new vector gives the memory back, which clear() would not.
    entry.extentBytes = std::vector<std::uint8_t>();
    if (!entry.extents) {
        errno = EINVAL;
        fail("the map of holes is damaged in", entry.path);
    }
}

// Does nothing without a map, so callers need not ask. While the entry has a link source the map
// guides the comparison; after writeWithoutLink() has dropped that, a second call gives it to the
// writer.
void StagingWriter::placeByMap(Entry& entry) {
    if (!entry.extents) {
        return;
    }
    if (entry.linkTo) {
        entry.linkTo->placement.emplace(*entry.extents);
    } else if (entry.data) {
        entry.data->placeByMap(*entry.extents, entry.size);
    }
}

bool StagingWriter::matchesLinkSource(LinkSource& source,
                                      std::span<const std::uint8_t> bytes) const {
    // One piece may span several extents: with extents of 4096 bytes at 0 and at 65536, a piece of
    // 8192 bytes is compared half at each offset.
    if (source.placement) {
        std::vector<std::uint8_t> there;
        const bool same = source.placement->place(
            bytes, [&](std::uint64_t offset, std::span<const std::uint8_t> part) {
                there.resize(part.size());
                const ssize_t got =
                    platform::FullIO::readAt(source.file.get(), there.data(), there.size(), offset);
                if (got < 0) {
                    fail("cannot read", source.path);
                }
                // A short read means that the group's file ends too early, which counts as a
                // difference and not as an error.
                return static_cast<std::size_t>(got) == part.size() &&
                       std::equal(part.begin(), part.end(), there.begin());
            });
        if (same) {
            source.matched += bytes.size();
        }
        return same;
    }
    std::vector<std::uint8_t> there(bytes.size());
    const ssize_t got =
        platform::FullIO::readAt(source.file.get(), there.data(), there.size(), source.matched);
    if (got < 0) {
        fail("cannot read", source.path);
    }
    if (static_cast<std::size_t>(got) != bytes.size() ||
        !std::equal(bytes.begin(), bytes.end(), there.begin())) {
        return false;
    }
    // Without a map this count is also the offset at which the next piece is compared.
    source.matched += bytes.size();
    return true;
}

// A later name whose data turns out to differ from its group's file becomes a file of its
// own, beginning with the part that did match.
void StagingWriter::writeWithoutLink(Entry& entry) const {
    // The source is moved out so that the group's file stays open for the copy, while the entry
    // itself no longer counts as a link.
    LinkSource source = std::move(*entry.linkTo);
    entry.linkTo.reset();
    createFile(entry);
    placeByMap(entry);
    // Holds at most 1 MiB. When nothing matched it is empty, and neither loop below copies
    // anything.
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(source.matched, 1024 * 1024));
    if (entry.extents) {
        // The matched data lies at the map's extents of the group's file.
        std::uint64_t left = source.matched;
        for (const archive_detail::Extent& extent : *entry.extents) {
            for (std::uint64_t done = 0; done < extent.length && left > 0;) {
                // Bounded by the buffer, the extent and the matched data: 2.5 MiB matched over
                // extents of 2 MiB and 1 MiB go in steps of 1, 1 and 0.5 MiB.
                const auto wanted = std::span(piece).first(static_cast<std::size_t>(
                    std::min({std::uint64_t{piece.size()}, extent.length - done, left})));
                if (platform::FullIO::readAt(source.file.get(), wanted.data(), wanted.size(),
                                             extent.offset + done) !=
                    static_cast<ssize_t>(wanted.size())) {
                    fail("cannot read", source.path);
                }
                if (!entry.data->append(wanted)) {
                    fail("cannot write", entry.path);
                }
                done += wanted.size();
                left -= wanted.size();
            }
        }
        return;
    }
    for (std::uint64_t copied = 0; copied < source.matched;) {
        const auto wanted = std::span(piece).first(static_cast<std::size_t>(
            std::min<std::uint64_t>(piece.size(), source.matched - copied)));
        if (platform::FullIO::readAt(source.file.get(), wanted.data(), wanted.size(), copied) !=
            static_cast<ssize_t>(wanted.size())) {
            fail("cannot read", source.path);
        }
        if (!entry.data->append(wanted)) {
            fail("cannot write", entry.path);
        }
        copied += wanted.size();
    }
}

// Makes a later name of a link group another name of the group's file; false when its data
// was not all the file's, or the link cannot be made (too many links, say).
bool StagingWriter::linked(const Entry& entry) const {
    const LinkSource& source = *entry.linkTo;
    struct stat status {};
    // Data that stopped short leaves `matched` below the announced size. The file's real length is
    // checked as well, since the group's table holds only the size its header claimed.
    if (source.matched != entry.dataSize || ::fstat(source.file.get(), &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) != entry.size) {
        return false;
    }
    // Data that matched at the extents says nothing of the holes between them.
    if (entry.extents &&
        archive_detail::dataExtents(source.file.get(), entry.size) != entry.extents) {
        return false;
    }
    return ::linkat(openParent(source.path).get(), leafOf(source.path).c_str(),
                    openParent(entry.path).get(), leafOf(entry.path).c_str(), 0) == 0;
}

void StagingWriter::finishEntry() {
    if (!current_) {
        return;
    }
    // Taken out before any work, so that an entry that throws is not finished a second time by
    // close().
    Entry entry = std::move(*current_);
    current_.reset();
    const timespec times[2] = {{0, UTIME_OMIT}, modifiedTime(entry.modified)};
    const std::string leaf = leafOf(entry.path);
    switch (static_cast<EntryType>(entry.type)) {
    case EntryType::regularFile:
        // A file that is all hole may get no data piece, so its map is still unread here.
        if (entry.sparse && !entry.extents) {
            readMap(entry);
            placeByMap(entry);
        }
        if (entry.linkTo) {
            if (linked(entry)) {
                break; // the group's file has its mode, times and attributes already
            }
            writeWithoutLink(entry);
        }
        // Must come before the times are set, since writing the waiting bytes changes the
        // modification time.
        if (!entry.data->finish()) {
            fail("cannot write", entry.path);
        }
        ::fchmod(entry.file.get(), entry.mode);
        restoreAttributes(entry.file.get(), entry.attributes);
        ::futimens(entry.file.get(), times);
        break;
    case EntryType::directory:
        // Only the attributes are set now; the mode follows in close(), when nothing more is
        // created inside.
        if (!entry.attributes.empty()) {
            const FileDescriptor folder = openBeneath(staging_, entry.path, O_RDONLY | O_DIRECTORY);
            if (folder) {
                restoreAttributes(folder.get(), entry.attributes);
            }
        }
        break;
    case EntryType::link:
        ::utimensat(openParent(entry.path).get(), leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
        break;
    case EntryType::fifo: {
        // Works by name through the parent, because opening a FIFO can wait for its other end.
        const FileDescriptor parent = openParent(entry.path);
        ::fchmodat(parent.get(), leaf.c_str(), entry.mode, 0);
        ::utimensat(parent.get(), leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
        break;
    }
    default:
        break;
    }
}

void StagingWriter::close() {
    finishEntry();
    // Deepest first, so that a folder's own mode cannot keep its contents from being reached.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        // With "a" listed before "a/b", "a/b" gets its mode first, while "a" still has 0700.
        const FileDescriptor fd = openBeneath(staging_, folder->first, O_RDONLY | O_DIRECTORY);
        if (!fd) {
            fail("cannot open", folder->first);
        }
        ::fchmod(fd.get(), folder->second);
    }
    // One sync of the whole file system puts every file and folder written here on disk at
    // once, far cheaper than a sync per file; it reports a write that failed on the way.
    if (::syncfs(staging_) != 0) {
        fail("cannot write", ".");
    }
}

// Drops the current entry without its last bytes, mode or times; what was created stays in the
// staging folder.
void StagingWriter::cancel() {
    current_.reset();
}

} // namespace orvane::ZrkArchive
