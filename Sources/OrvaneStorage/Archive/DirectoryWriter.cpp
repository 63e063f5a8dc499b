/*
 * Walks a folder tree and feeds an encoder one header per object, followed by the blobs that
 * header announces. writeDirectoryContents finds the starting object and gives it to Walk::object,
 * which examines, opens and digests it, asks the handler, writes the entry and goes down through
 * children, which calls object again. Because the header carries the digest and comes first, file
 * data is read before it is written; large files are read a second time and compared. An object
 * found changed between these steps ends the whole walk with an exception.
 */
#include "OrvaneStorage/Archive/DirectoryWriter.hpp"

#include "OrvaneStorage/Archive/ArchiveEncoder.hpp"
#include "OrvaneStorage/Archive/Internal/ExtentMap.hpp"
#include "OrvaneStorage/Archive/Internal/Sha256Digest.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace orvane {

namespace {

using platform::FileDescriptor;

// Files up to this size are read once into memory; larger ones are read twice, once for
// the digest that the header carries and once for the data (from the page cache), so that
// memory stays small whatever the files.
constexpr std::size_t readPieceSize = 1024 * 1024;
constexpr std::size_t wholeReadLimit = readPieceSize;

// The archive format's flag bits (the BSD values).
constexpr std::uint64_t archivedNoDump = 0x1;
constexpr std::uint64_t archivedImmutable = 0x2;
constexpr std::uint64_t archivedAppend = 0x4;
constexpr std::uint64_t archivedCompressed = 0x20;

// Takes the code from errno as it stands when called; a caller with no failed system call behind
// it sets errno first, as writeDirectoryContents does with EINVAL.
[[noreturn]] void failWithErrno(const std::string& what, const std::string& rel) {
    throw std::system_error(errno, std::generic_category(), what + " “" + rel + "”");
}

// The digest as the header's hash field holds it.
std::vector<std::uint8_t> finished(archive_detail::Sha256Digest& hasher) {
    const auto digest = hasher.finish();
    return {digest.begin(), digest.end()};
}

// Up to `out.size()` bytes; fewer only at the end of the file.
std::size_t readUpTo(int fd, std::span<std::uint8_t> out, const std::string& rel) {
    const ssize_t count = platform::FullIO::read(fd, out.data(), out.size());
    if (count < 0) {
        failWithErrno("cannot read", rel);
    }
    return static_cast<std::size_t>(count);
}

// Nothing here catches this, so one changed file ends the whole walk: its header may already be
// written and promises a size and digest that the data no longer meets.
[[noreturn]] void changedWhileReading(const std::string& rel) {
    throw std::runtime_error("“" + rel + "” changed while it was being read");
}

// Exactly `size` bytes of the open file, in pieces, to `consume`; throws when the file is
// shorter or longer than that now.
template <typename Consumer>
void readExactly(int fd, std::uint64_t size, const std::string& rel, Consumer&& consume) {
    // Reads from the descriptor's current position, so a second pass needs a rewind first. A file
    // of 2,500,000 bytes arrives as pieces of 1,048,576, 1,048,576 and 402,848 bytes.
    std::vector<std::uint8_t> buffer(readPieceSize);
    std::uint64_t left = size;
    while (left > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        const std::size_t got = readUpTo(fd, std::span(buffer.data(), wanted), rel);
        if (got < wanted) {
            changedWhileReading(rel);
        }
        consume(std::span<const std::uint8_t>(buffer.data(), got));
        left -= got;
    }
    // One byte more than stated shows a file that has grown, which the loop above cannot see.
    std::uint8_t extra = 0;
    if (readUpTo(fd, std::span(&extra, 1), rel) != 0) {
        changedWhileReading(rel);
    }
}

// The bytes of each extent in turn, in pieces, to `consume`; throws when the file is shorter.
template <typename Consumer>
void readExtents(int fd, const archive_detail::ExtentMap& map, const std::string& rel,
                 Consumer&& consume) {
    // Every read names its own offset, so a second pass needs no rewind. An extent at 4,096 with
    // 1,500,000 bytes is read as 1,048,576 bytes at 4,096 and 451,424 bytes at 1,052,672.
    std::vector<std::uint8_t> buffer(readPieceSize);
    for (const archive_detail::Extent& extent : map) {
        for (std::uint64_t done = 0; done < extent.length;) {
            const auto wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(extent.length - done, buffer.size()));
            const ssize_t got =
                platform::FullIO::readAt(fd, buffer.data(), wanted, extent.offset + done);
            if (got < 0) {
                failWithErrno("cannot read", rel);
            }
            if (static_cast<std::size_t>(got) < wanted) {
                changedWhileReading(rel);
            }
            consume(std::span<const std::uint8_t>(buffer.data(), wanted));
            done += wanted;
        }
    }
}

// Packs the extended attributes into one blob of records, each a length, the name with its closing
// zero byte, and the value. The result is empty when the file has none or they cannot be listed,
// and the caller then leaves the field out.
std::vector<std::uint8_t> encodedAttributes(int fd) {
    std::vector<std::uint8_t> out;
    const ssize_t listSize = ::flistxattr(fd, nullptr, 0);
    if (listSize <= 0) {
        return out;
    }
    // The first call only measured the list; the second may return less if attributes went away in
    // between, hence the resize below.
    std::vector<char> names(static_cast<std::size_t>(listSize));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got <= 0) {
        return out;
    }
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t start = 0; start < names.size();) {
        // The list holds names one after another, each closed by a zero byte, where this
        // constructor stops; the next name starts one past it.
        const std::string name(names.data() + start);
        start += name.size() + 1;
        const ssize_t valueSize = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (valueSize < 0 || name.empty()) {
            continue;
        }
        std::vector<std::uint8_t> value(static_cast<std::size_t>(valueSize));
        const ssize_t valueGot = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (valueGot < 0) {
            continue; // an attribute removed meanwhile or one this process may not read
        }
        // The value may have become shorter since it was measured.
        value.resize(static_cast<std::size_t>(valueGot));
        // The length counts its own four bytes: the name "user.a" with a 3-byte value gives 4 + 6
        // + 1 + 3 = 14, written lowest byte first as 14, 0, 0, 0.
        const std::uint32_t recordSize =
            static_cast<std::uint32_t>(4 + name.size() + 1 + value.size());
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(recordSize >> shift));
        }
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

// An attribute bit means something only where the mask says the file system reports it, so both
// are tested; an unreported attribute counts as not set.
std::uint64_t archivedFlags(const struct statx& status) {
    const auto has = [&status](std::uint64_t attribute) {
        return (status.stx_attributes_mask & attribute) != 0 &&
               (status.stx_attributes & attribute) != 0;
    };
    std::uint64_t flags = 0;
    flags |= has(STATX_ATTR_NODUMP) ? archivedNoDump : 0;
    flags |= has(STATX_ATTR_IMMUTABLE) ? archivedImmutable : 0;
    flags |= has(STATX_ATTR_APPEND) ? archivedAppend : 0;
    flags |= has(STATX_ATTR_COMPRESSED) ? archivedCompressed : 0;
    return flags;
}

EntryType entryTypeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return EntryType::regularFile;
    case S_IFDIR:
        return EntryType::directory;
    case S_IFLNK:
        return EntryType::link;
    case S_IFIFO:
        return EntryType::fifo;
    case S_IFCHR:
        return EntryType::characterDevice;
    case S_IFBLK:
        return EntryType::blockDevice;
    default:
        return EntryType::socket;
    }
}

// One walk over one tree. It keeps references to the encoder, the keys and the handler, so these
// must outlive it, and it numbers hard-linked files across all the entries it meets.
class Walk {
public:
    Walk(ArchiveEncoder& encoder, const FieldKeySet& keys, const EntryMessageHandler& handler)
        : encoder_(encoder), keys_(keys), handler_(handler) {}

    // The object `name` in `dirFD` (the folder itself when `name` is empty).
    void object(int dirFD, const std::string& name, const std::string& rel, bool isStart = false) {
        struct statx status {};
        // A link is examined itself, not its target. An empty name needs AT_EMPTY_PATH so that the
        // call describes `dirFD`.
        const int flags =
            AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | (name.empty() ? AT_EMPTY_PATH : 0);
        if (::statx(dirFD, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
            failWithErrno("cannot examine", rel);
        }
        // The walk's own start is always searched; the handler decides on its entry.
        if (!isStart &&
            answer(EntryMessage::searchExclude, rel, nullptr) == EntryMessageStatus::skip) {
            return;
        }
        // Other types are never opened: opening a fifo or a device can block or set something off.
        // Their descriptor stays empty, which also keeps them out of the attribute step below.
        const EntryType type = entryTypeOf(status.stx_mode);
        FileDescriptor opened;
        if (type == EntryType::regularFile || type == EntryType::directory) {
            opened = openObject(dirFD, name, rel, status, type);
        }
        // The fields with blobs are appended in the order SPM, DAT, XAT, and the blobs are written
        // in that same order after the header; a change to one order needs the same change to the
        // other.
        ArchiveHeader header;
        std::vector<std::uint8_t> contents; // the whole data of a small file
        std::vector<std::uint8_t> attributes;
        add(header, FieldKeys::TYP, static_cast<std::uint64_t>(type));
        add(header, FieldKeys::PAT, rel);
        if (type == EntryType::link && keys_.contains(FieldKeys::LNK)) {
            header.append(FieldKeys::LNK, linkTarget(dirFD, name, rel, status));
        }
        if ((type == EntryType::characterDevice || type == EntryType::blockDevice)) {
            add(header, FieldKeys::DEV,
                static_cast<std::uint64_t>(makedev(status.stx_rdev_major, status.stx_rdev_minor)));
        }
        std::vector<std::uint8_t> digest;
        // A file with holes keeps only its data: the map says where it goes.
        std::optional<archive_detail::ExtentMap> extents;
        if (type == EntryType::regularFile) {
            extents = holesOf(opened.get(), status);
        }
        if (extents) {
            // Size and digest in the header cover the extents only. A 10 MiB file with extents of
            // 4,096 and 8,192 bytes gets SIZ 10,485,760 and DAT 12,288, and the digest is made of
            // those 12,288 bytes.
            const std::uint64_t dataSize = archive_detail::dataLength(*extents);
            archive_detail::Sha256Digest hasher;
            if (dataSize <= wholeReadLimit) {
                contents.reserve(dataSize);
                readExtents(opened.get(), *extents, rel, [&](std::span<const std::uint8_t> piece) {
                    contents.insert(contents.end(), piece.begin(), piece.end());
                });
                hasher.add(contents);
            } else {
                readExtents(opened.get(), *extents, rel,
                            [&hasher](std::span<const std::uint8_t> piece) { hasher.add(piece); });
            }
            digest = finished(hasher);
            // SIZ and SPM are appended without asking the key set, because holesOf gives extents
            // only when both keys are wanted.
            header.append(FieldKeys::SIZ, std::uint64_t{status.stx_size});
            header.append(FieldKeys::SPM,
                          FieldBlob{extents->size() * archive_detail::extentRecordSize});
            add(header, FieldKeys::DAT, FieldBlob{dataSize});
        } else if (type == EntryType::regularFile) {
            // The limit itself still counts as small: 1,048,576 bytes are kept in `contents`,
            // 1,048,577 are read twice. writeData repeats this test to know where the bytes are,
            // so the two must agree.
            if (status.stx_size <= wholeReadLimit) {
                contents.resize(status.stx_size);
                if (readUpTo(opened.get(), contents, rel) != contents.size()) {
                    changedWhileReading(rel);
                }
                // A file that yields bytes beyond its stated size is refused, also when that size
                // is 0.
                std::uint8_t extra = 0;
                if (readUpTo(opened.get(), std::span(&extra, 1), rel) != 0) {
                    changedWhileReading(rel);
                }
                archive_detail::Sha256Digest hasher;
                hasher.add(contents);
                digest = finished(hasher);
            } else {
                archive_detail::Sha256Digest hasher;
                // This pass only makes the digest and leaves the descriptor at the end of the
                // file; writeData rewinds it.
                readExactly(opened.get(), status.stx_size, rel,
                            [&hasher](std::span<const std::uint8_t> piece) { hasher.add(piece); });
                digest = finished(hasher);
            }
            add(header, FieldKeys::DAT, FieldBlob{status.stx_size});
        }
        // Drops the type bits, which TYP already tells, and keeps the permissions with the set-ID
        // and sticky bits: 0100644 becomes 0644.
        add(header, FieldKeys::MOD, static_cast<std::uint64_t>(status.stx_mode & 07777));
        if (const auto fileFlags = archivedFlags(status); fileFlags != 0) {
            add(header, FieldKeys::FLG, fileFlags);
        }
        add(header, FieldKeys::MTM, FieldTime{status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec});
        // Not every file system records a birth time; the mask tells whether the value was filled
        // in.
        if ((status.stx_mask & STATX_BTIME) != 0) {
            add(header, FieldKeys::BTM,
                FieldTime{status.stx_btime.tv_sec, status.stx_btime.tv_nsec});
        }
        add(header, FieldKeys::CTM, FieldTime{status.stx_ctime.tv_sec, status.stx_ctime.tv_nsec});
        if (type == EntryType::regularFile && status.stx_nlink > 1) {
            const FileIdentity identity{
                static_cast<std::int64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
                status.stx_ino, false};
            // emplace leaves a known file's number alone, so all names of one file share it. If a
            // and b are one file and c and d another, met in that order, they get 1, 1, 2 and 2. A
            // file whose other names lie outside the tree still gets a number.
            const auto [found, added] = clusters_.emplace(identity, clusters_.size() + 1);
            add(header, FieldKeys::HLC, static_cast<std::uint64_t>(found->second));
        }
        // Attributes are read before the header is written because it states the size of their
        // blob.
        if (opened && keys_.contains(FieldKeys::XAT)) {
            attributes = encodedAttributes(opened.get());
            if (!attributes.empty()) {
                header.append(FieldKeys::XAT, FieldBlob{attributes.size()});
            }
        }
        if (type == EntryType::regularFile) {
            add(header, FieldKeys::SH2, FieldHash{HashFunction::sha256, digest});
        }

        // The handler sees the finished header before anything is written. Any answer but ok
        // leaves out the header and all its blobs together, since blobs without their header would
        // break the entry.
        if (answer(EntryMessage::encodeWriting, rel, &header) == EntryMessageStatus::ok) {
            encoder_.writeHeader(header);
            if (extents) {
                encoder_.writeBlob(FieldKeys::SPM, archive_detail::encoded(*extents));
                writeExtents(opened.get(), status.stx_size, *extents, rel, contents, digest);
            } else if (type == EntryType::regularFile && keys_.contains(FieldKeys::DAT)) {
                writeData(opened.get(), status.stx_size, rel, contents, digest);
            }
            if (!attributes.empty()) {
                encoder_.writeBlob(FieldKeys::XAT, attributes);
            }
        }
        // Asked apart from the entry itself: a directory whose own entry was skipped is still
        // searched unless this answer prunes it.
        if (type == EntryType::directory &&
            answer(EntryMessage::searchPruneDirectory, rel, nullptr) == EntryMessageStatus::ok) {
            children(opened.get(), rel);
        }
    }

private:
    template <typename Value> void add(ArchiveHeader& header, FieldKey key, Value value) {
        if (keys_.contains(key)) {
            header.append(key, FieldValue(std::move(value)));
        }
    }

    // Without a handler everything is accepted. Cancelling becomes an exception here, so callers
    // only tell ok and skip apart.
    EntryMessageStatus answer(EntryMessage message, const std::string& rel,
                              const ArchiveHeader* header) {
        const EntryMessageStatus status =
            handler_ ? handler_(message, rel, header) : EntryMessageStatus::ok;
        if (status == EntryMessageStatus::cancel) {
            throw std::runtime_error("the writing was cancelled");
        }
        return status;
    }

    FileDescriptor openObject(int dirFD, const std::string& name, const std::string& rel,
                              const struct statx& status, EntryType type) {
        // The walk's start can be `dirFD` itself. A duplicate is returned because the caller still
        // owns and closes the original.
        if (name.empty()) {
            const int fd = ::fcntl(dirFD, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                failWithErrno("cannot open", rel);
            }
            return FileDescriptor(fd);
        }
        // The name may have been replaced since statx: O_NOFOLLOW refuses a link put there,
        // O_NONBLOCK keeps a fifo from holding up the open, and O_NOCTTY keeps a terminal from
        // becoming the controlling one.
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                          (type == EntryType::directory ? O_DIRECTORY : 0);
        FileDescriptor fd(::openat(dirFD, name.c_str(), flags));
        if (!fd) {
            failWithErrno("cannot open", rel);
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) {
            failWithErrno("cannot examine", rel);
        }
        // The header is built from the earlier statx, so the opened object must have the same
        // inode number and type.
        if (opened.st_ino != status.stx_ino ||
            (opened.st_mode & S_IFMT) != (status.stx_mode & S_IFMT)) {
            throw std::runtime_error("“" + rel + "” changed while it was being read");
        }
        return fd;
    }

    std::string linkTarget(int dirFD, const std::string& name, const std::string& rel,
                           const struct statx& status) {
        // readlinkat cuts a long target without an error, so the buffer has one byte to spare and
        // a full one counts as a change. For a stated size of 300 it holds 301: a result of 300 is
        // complete, 301 is not. The floor of 255 serves file systems that state a size of 0 for
        // links.
        std::string target(std::max<std::size_t>(status.stx_size, 255) + 1, '\0');
        const ssize_t length = ::readlinkat(dirFD, name.c_str(), target.data(), target.size());
        if (length < 0) {
            failWithErrno("cannot read the link", rel);
        }
        if (static_cast<std::size_t>(length) == target.size()) {
            changedWhileReading(rel);
        }
        target.resize(static_cast<std::size_t>(length));
        return target;
    }

    void writeData(int fd, std::uint64_t size, const std::string& rel,
                   const std::vector<std::uint8_t>& contents,
                   const std::vector<std::uint8_t>& digest) {
        // object filled `contents` under this same test, so a small file is written from memory
        // and not read again.
        if (size <= wholeReadLimit) {
            encoder_.writeBlob(FieldKeys::DAT, contents);
            return;
        }
        // The digest pass left the position at the end of the file.
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            failWithErrno("cannot read", rel);
        }
        // The header already carries the digest, so the data must be the bytes it was made of.
        archive_detail::Sha256Digest hasher;
        // Pieces reach the encoder before the digest is complete, so a mismatch shows only after
        // the data went out and can only end the walk.
        readExactly(fd, size, rel, [&](std::span<const std::uint8_t> piece) {
            hasher.add(piece);
            encoder_.writeBlob(FieldKeys::DAT, piece);
        });
        if (finished(hasher) != digest) {
            changedWhileReading(rel);
        }
    }

    // The data extents of a file that has holes, when the archive may store it so; else none.
    std::optional<archive_detail::ExtentMap> holesOf(int fd, const struct statx& status) const {
        // Only a file that takes less room than its size can have holes.
        if (!keys_.contains(FieldKeys::SPM) || !keys_.contains(FieldKeys::SIZ) ||
            !keys_.contains(FieldKeys::DAT) || status.stx_blocks * 512 >= status.stx_size) {
            // Blocks are counted in units of 512 bytes. A 1 MiB file with 16 blocks takes 8,192
            // bytes and is looked at further; a 10-byte file with 8 blocks takes 4,096 and is
            // stored the ordinary way.
            return std::nullopt;
        }
        auto map = archive_detail::dataExtents(fd, status.stx_size);
        // Taking less room is no proof of holes, since a file system that compresses data shows
        // the same; the map decides.
        if (!map || !archive_detail::leavesHoles(*map, status.stx_size)) {
            return std::nullopt;
        }
        return map;
    }

    void writeExtents(int fd, std::uint64_t size, const archive_detail::ExtentMap& map,
                      const std::string& rel, const std::vector<std::uint8_t>& contents,
                      const std::vector<std::uint8_t>& digest) {
        // Must stay the same test as in object, which keeps the extents in `contents` only up to
        // this limit.
        if (archive_detail::dataLength(map) <= wholeReadLimit) {
            encoder_.writeBlob(FieldKeys::DAT, contents);
        } else {
            archive_detail::Sha256Digest hasher;
            readExtents(fd, map, rel, [&](std::span<const std::uint8_t> piece) {
                hasher.add(piece);
                encoder_.writeBlob(FieldKeys::DAT, piece);
            });
            if (finished(hasher) != digest) {
                changedWhileReading(rel);
            }
        }
        // Data written into a hole meanwhile would be lost: the map must still be the file's.
        struct stat now {};
        // Runs after the last read, so that it covers the whole time of reading. The digest cannot
        // take its place, as it knows nothing of bytes outside the extents.
        if (::fstat(fd, &now) != 0 || static_cast<std::uint64_t>(now.st_size) != size ||
            archive_detail::dataExtents(fd, size) != map) {
            changedWhileReading(rel);
        }
    }

    void children(int dirFD, const std::string& rel) {
        // The directory stream takes over the descriptor it is given, while `dirFD` is still
        // needed to open the children, so the stream gets a duplicate. Both share one read
        // position, which is why a directory is listed just once for each time it is opened.
        const int listFD = ::fcntl(dirFD, F_DUPFD_CLOEXEC, 0);
        if (listFD < 0) {
            failWithErrno("cannot list", rel);
        }
        platform::DirectoryStream listing(::fdopendir(listFD));
        if (!listing) {
            ::close(listFD);
            failWithErrno("cannot list", rel);
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before every call.
        errno = 0;
        while (const dirent* record = ::readdir(listing.get())) {
            const std::string name(record->d_name);
            if (name != "." && name != "..") {
                names.push_back(name);
            }
            errno = 0;
        }
        if (errno != 0) {
            failWithErrno("cannot list", rel);
        }
        // The stream is closed before going deeper, so each level of the tree keeps only its own
        // directory descriptor open.
        listing.reset();
        // Sorting by bytes makes the order of entries independent of the order in which the file
        // system lists them.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            // Paths have no leading slash: under the start with an empty path "a" stays "a", and
            // "b" below it becomes "a/b".
            object(dirFD, name, rel.empty() ? name : rel + "/" + name);
        }
    }

    ArchiveEncoder& encoder_;
    const FieldKeySet& keys_;
    const EntryMessageHandler& handler_;
    // The number given to each file with several names, counted from 1 and kept for the whole
    // walk.
    std::unordered_map<FileIdentity, std::size_t> clusters_;
};

} // namespace

// Without a subpath the folder itself is the first entry, with an empty path. With "a/b/c" only c
// and what lies below it are written, under the full path; a and b get no entries. `storedAs`
// replaces the last component alone, so "d" stores c as "a/b/d".
void DirectoryWriter::writeDirectoryContents(ArchiveEncoder& encoder, const std::string& folder,
                                             const std::optional<std::string>& subpath,
                                             const FieldKeySet& keys,
                                             const EntryMessageHandler& handler,
                                             const std::optional<std::string>& storedAs) {
    // The folder itself may be reached through a link; only the components of the subpath may not.
    FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        failWithErrno("cannot open", folder);
    }
    Walk walk(encoder, keys, handler);
    if (!subpath) {
        walk.object(root.get(), "", "", true);
        return;
    }
    // Each component of the subpath is reached without following a link.
    std::string rest = *subpath;
    FileDescriptor parent = std::move(root);
    std::string rel;
    while (true) {
        const auto slash = rest.find('/');
        const std::string component = rest.substr(0, slash);
        // An empty component comes from a leading, doubled or trailing slash or an empty subpath.
        // It is refused like "." and "..", of which the latter would lead out of the folder.
        if (component.empty() || component == "." || component == "..") {
            errno = EINVAL;
            failWithErrno("cannot open", *subpath);
        }
        if (slash == std::string::npos) {
            const std::string& stored = storedAs ? *storedAs : component;
            rel = rel.empty() ? stored : rel + "/" + stored;
            walk.object(parent.get(), component, rel, true);
            return;
        }
        rel = rel.empty() ? component : rel + "/" + component;
        FileDescriptor child(::openat(parent.get(), component.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child) {
            failWithErrno("cannot open", rel);
        }
        // The next component is looked up in the directory just opened, not by its path, so a
        // renamed parent cannot lead the search elsewhere.
        parent = std::move(child);
        rest = rest.substr(slash + 1);
    }
}

} // namespace orvane
