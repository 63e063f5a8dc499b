/*
 * Lists one open directory and turns each name into an entry with its type, sizes, links and,
 * where asked, the bytes it shares with no other file. A read normally takes names in batches and
 * examines each batch, directly or through a sharing function; if the system refuses that way, it
 * starts over with less detail and at last with a plain directory stream. Full parts go to an
 * optional taker as they fill, and after the first one the read can no longer start over. What the
 * reader learns about extended details and about devices is kept for later directories.
 */
#include "OrvaneStorage/Scanner/DirectoryReader.hpp"

#include "Platform/FileAttributes.hpp"
#include "Platform/FileSystemType.hpp"
#include "Platform/InodeFlags.hpp"
#include "Platform/TableDirectoryStream.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace orvane {

namespace {

// Below this many missing bytes a file is not called sparse: small files and tails are
// often stored inline or in partial blocks.
constexpr std::int64_t sparseSlack = 65536;

// An unknown type becomes 0, and so does a value outside the enumeration, through the last return.
std::uint32_t typeNumber(platform::FileType type) {
    switch (type) {
    case platform::FileType::regular:
        return RawEntry::typeRegular;
    case platform::FileType::directory:
        return RawEntry::typeDirectory;
    case platform::FileType::symbolicLink:
        return RawEntry::typeSymlink;
    case platform::FileType::blockDevice:
        return RawEntry::typeBlockDevice;
    case platform::FileType::characterDevice:
        return RawEntry::typeCharacterDevice;
    case platform::FileType::fifo:
        return RawEntry::typeFifo;
    case platform::FileType::socket:
        return RawEntry::typeSocket;
    case platform::FileType::unknown:
        return 0;
    }
    return 0;
}

// Only these four flags are carried over; other bits are dropped.
std::uint32_t bsdFlagsFrom(std::uint32_t fileFlags) {
    std::uint32_t bits = 0;
    if ((fileFlags & platform::FileFlag::compressed) != 0) {
        bits |= RawEntry::flagCompressed;
    }
    if ((fileFlags & platform::FileFlag::immutable) != 0) {
        bits |= RawEntry::flagImmutable;
    }
    if ((fileFlags & platform::FileFlag::appendOnly) != 0) {
        bits |= RawEntry::flagAppendOnly;
    }
    if ((fileFlags & platform::FileFlag::noDump) != 0) {
        bits |= RawEntry::flagNoDump;
    }
    return bits;
}

bool looksSparse(const RawEntry& entry) {
    // A compressed file has fewer blocks without having holes, so it is left out. With 1,000,000
    // logical bytes, 900,000 allocated leave 100,000 missing and count as sparse; 950,000
    // allocated leave 50,000 and do not.
    return (entry.bsdFlags & RawEntry::flagCompressed) == 0 && entry.allocated < entry.logical &&
           entry.logical - entry.allocated > sparseSlack;
}

// These codes are taken to mean that the request is not supported here, which another way of
// reading may get round. Others, such as EACCES, go back to the caller of `read`.
bool isFallbackError(int error) {
    return error == EINVAL || error == ENOTTY || error == ENOTSUP;
}

} // namespace

DirectoryReader::DirectoryReader(ScanBackend backend, PrivateSizeMode privateMode,
                                 std::shared_ptr<const platform::SystemCalls> calls)
    : backend_(backend), privateMode_(privateMode), table_(std::move(calls)), calls_(*table_),
      batch_(bufferSize) {}

DirectoryReader::DirectoryReader(ScanBackend backend, PrivateSizeMode privateMode,
                                 platform::SystemCalls calls)
    : DirectoryReader(backend, privateMode,
                      std::make_shared<const platform::SystemCalls>(std::move(calls))) {}

// Returns 0 or an errno value, ECANCELED when the taker ended the read. Names that could not be
// examined do not fail the read; they carry their own error. Entries not yet handed over as a part
// remain in `entries` for the caller.
int DirectoryReader::read(int fd, std::vector<RawEntry>& entries, const PartTaker& takePart,
                          Tally* tally) {
    entries.clear();
    stoppedBetweenFills_ = false;
    std::size_t parts = 0;
    if (backend_ == ScanBackend::stat) {
        return readWithStream(fd, entries, takePart, parts, tally);
    }
    const int result = readInBulk(fd, entries, takePart, parts, tally);
    // Once a part was taken, a second listing would deliver its names twice, so even a fallback
    // error is then final.
    if (!isFallbackError(result) || parts > 0) {
        return result;
    }
    // Nothing was handed over: what was counted of the first listing is forgotten with it.
    const auto startAgain = [&] {
        entries.clear();
        if (tally != nullptr) {
            tally->restart();
        }
    };
    startAgain();
    if (extendedSupported_) {
        // Stays off for the directories read after this one, so they do not run into the same
        // refusal again.
        extendedSupported_ = false;
        // The failed attempt moved the descriptor's position; without going back to the start, the
        // next listing would miss the names already read.
        if (rewind(fd)) {
            const int again = readInBulk(fd, entries, takePart, parts, tally);
            // Any other failure here, not just a fallback error, leads on to the stream as long as
            // no part was taken.
            if (again == 0 || parts > 0) {
                return again; // parts taken are never read again
            }
        }
        startAgain();
    }
    if (!rewind(fd)) {
        return errno;
    }
    return readWithStream(fd, entries, takePart, parts, tally);
}

// Goes on from the descriptor's present position, without rewinding, after a read that stopped
// between two fills. There is no fallback: starting over would repeat the names of the parts
// already taken, so an error is returned as it is.
int DirectoryReader::readOn(int fd, std::vector<RawEntry>& entries, const PartTaker& takePart,
                            Tally* tally) {
    entries.clear();
    stoppedBetweenFills_ = false;
    std::size_t parts = 1; // the one the first read took
    return readInBulk(fd, entries, takePart, parts, tally);
}

namespace {

// Hands `entries` to the taker once the names `listed` since the last part, those a tally
// counted away included, make a part; false when the taker ends the read.
bool handOverFullPart(std::vector<RawEntry>& entries, std::size_t& listed,
                      const DirectoryReader::PartTaker& takePart, std::size_t partSize,
                      std::size_t& parts) {
    // Names are counted and not entries, so a directory whose names are nearly all counted away
    // still reaches the taker regularly, perhaps with an empty list. Without a taker everything
    // gathers in `entries`.
    if (!takePart || listed < partSize) {
        return true;
    }
    // The taker must use the entries during this call, since they are cleared right after it. The
    // part counts even when the taker stops the read.
    const bool goOn = takePart();
    entries.clear();
    listed = 0;
    ++parts;
    return goOn;
}

// Leaves out of `entries`, from `first` on, those `tally` counts away.
void countAway(std::vector<RawEntry>& entries, std::size_t first, DirectoryReader::Tally& tally) {
    // Closes the gaps in place and keeps the order: of A, B and C with B counted away, C moves to
    // B's slot and the list shrinks to two. Each entry is put to the tally once, and one already
    // in its slot is not moved onto itself.
    std::size_t kept = first;
    for (std::size_t k = first; k < entries.size(); ++k) {
        if (tally.countedAway(entries[k])) {
            continue;
        }
        if (kept != k) {
            entries[kept] = std::move(entries[k]);
        }
        ++kept;
    }
    entries.resize(kept);
}

} // namespace

void DirectoryReader::applyExtentMap(int fd, const platform::FileAttributes& attributes,
                                     RawEntry& entry) {
    const platform::ExtentUsage usage = extents_.read(calls_, fd, entry.name.c_str(), attributes);
    // The private size is left as it was, so an incomplete map is not passed off as an exact
    // figure.
    if (usage.error != 0 || usage.capped) {
        return; // unknown: the file may share any part of its blocks
    }
    if (usage.encodedBytes > 0) {
        // A volume mounted with compression compresses files without flagging them, and
        // counts their blocks uncompressed.
        entry.bsdFlags |= RawEntry::flagCompressed;
        // Replaces the uncompressed size of the encoded extents by what they take on disk: 1000
        // allocated bytes with 800 encoded ones stored in 300 give 1000 - 800 + 300 = 500. The
        // `min` and the clamp keep the result between zero and the old allocated size when the two
        // sources disagree.
        const std::int64_t stored = entry.allocated -
                                    std::min(entry.allocated, usage.encodedBytes) +
                                    usage.encodedDiskBytes;
        entry.allocated = std::clamp<std::int64_t>(stored, 0, entry.allocated);
    }
    // Comes after the correction above, so the private size is measured in stored bytes. No shared
    // extents, or no extents at all, make the whole file its own.
    if (usage.sharedBytes <= 0 || usage.bytes <= 0) {
        entry.privateSize = entry.allocated;
    } else if (usage.sharedBytes >= usage.bytes) {
        entry.privateSize = 0;
    } else {
        // The unshared part of the extents, in proportion to what the file has on disk.
        const auto own = static_cast<long double>(usage.bytes - usage.sharedBytes) /
                         static_cast<long double>(usage.bytes);
        // With 400 bytes of extents, 100 of them shared, and 200 bytes allocated, the share is
        // 0.75 and the private size 150. Floating point avoids overflow in the product of two
        // large sizes.
        entry.privateSize =
            static_cast<std::int64_t>(own * static_cast<long double>(entry.allocated));
    }
}

bool DirectoryReader::rewind(int fd) const {
    return calls_.lseek(fd, 0, SEEK_SET) == 0;
}

int DirectoryReader::readInBulk(int fd, std::vector<RawEntry>& entries, const PartTaker& takePart,
                                std::size_t& parts, Tally* tally) {
    const bool extended = extendedSupported_ && privateMode_ != PrivateSizeMode::never;
    std::size_t listed = entries.size();
    for (;;) {
        // Negative is an error, zero the end of the directory. Each batch is fully examined before
        // the next fill.
        const long filled = batch_.fill(calls_, fd);
        if (filled < 0) {
            return errno;
        }
        if (filled == 0) {
            return 0;
        }
        records_.clear();
        batch_.forEach([&](const platform::DirectoryRecord& record) {
            if (!record.name.empty() && record.name != "." && record.name != "..") {
                records_.push_back(record);
            }
        });
        int refusal = 0;
        if (share_ && records_.size() >= sharedFrom) {
            // Examined in slices on other threads, each into its own list: counted away here.
            const std::size_t first = entries.size();
            // The sharing function is given no tally, so its entries arrive complete and are
            // sifted afterwards, from the first new one on.
            refusal = share_(*this, fd, records_, extended, entries);
            if (tally != nullptr) {
                countAway(entries, first, *tally);
            }
        } else {
            refusal = examine(fd, records_, extended, entries, tally);
        }
        // Ends the whole listing, not one name: `read` may answer by listing again without the
        // extended details.
        if (refusal != 0) {
            return refusal;
        }
        // Parts are cut only after a whole batch, so one may hold more names than the part size.
        // In return the descriptor stands exactly at the next unread name, which is what `readOn`
        // relies on.
        listed += records_.size();
        if (!handOverFullPart(entries, listed, takePart, partSize_, parts)) {
            stoppedBetweenFills_ = true;
            return ECANCELED;
        }
    }
}

// Returns nonzero only when the inode flags are unsupported here; a name that cannot be examined
// becomes an entry with an error, and the loop goes on.
int DirectoryReader::examine(int fd, std::span<const platform::DirectoryRecord> records,
                             bool extended, std::vector<RawEntry>& entries, Tally* tally) {
    // Whether this directory's volume can share blocks between files; asked once per batch
    // and remembered per device, since a walk meets few devices and many directories.
    std::optional<bool> volumeShares;
    const auto sharesBlocks = [&](const RawEntry& entry) {
        // A file mounted over this name may sit on another volume than its directory.
        const bool byDevice = !entry.mountRoot;
        if (byDevice) {
            if (const auto known = sharingByDevice_.find(entry.dev);
                known != sharingByDevice_.end()) {
                return known->second;
            }
        }
        // A type that cannot be read is treated as sharing, the cautious answer, and is not
        // remembered. The answer describes the directory's volume, so it is not stored under the
        // device of something mounted over a name.
        if (!volumeShares) {
            const std::optional<std::int64_t> type = platform::fileSystemType(calls_, fd);
            volumeShares = !type || platform::mayShareBlocks(*type);
            if (byDevice && type) {
                sharingByDevice_.emplace(entry.dev, *volumeShares);
            }
        }
        return *volumeShares;
    };

    // One entry for every name: one counted away leaves its name's room for the next.
    RawEntry entry;
    const auto keep = [&] {
        if (tally == nullptr || !tally->countedAway(entry)) {
            entries.push_back(std::move(entry));
        }
    };
    for (const platform::DirectoryRecord& record : records) {
        std::string name = std::move(entry.name);
        // Clears what the previous name left behind, such as its error or flags, while the name's
        // buffer is carried across.
        entry = RawEntry();
        entry.name = std::move(name);
        entry.name.assign(record.name);
        // Taken from the listing first, so that an entry whose examination fails still has an
        // inode; a successful one replaces it.
        entry.inode = record.inode;
        platform::FileAttributes attributes;
        const int error = platform::examineAt(calls_, fd, entry.name.c_str(), attributes);
        if (error != 0) {
            entry.error = error;
            keep();
            continue;
        }
        entry.vtype = typeNumber(attributes.type);
        entry.dev = attributes.device;
        entry.inode = attributes.inode;
        // Capped, because a plain cast would wrap: 4294967296 links would become 0.
        entry.nlink = attributes.linkCount > UINT32_MAX
                          ? UINT32_MAX
                          : static_cast<std::uint32_t>(attributes.linkCount);
        entry.logical = attributes.size;
        entry.allocated = attributes.allocated;
        entry.mtime = attributes.modifiedSeconds;
        entry.bsdFlags = bsdFlagsFrom(attributes.flags);
        entry.mountRoot = attributes.mountRoot;

        // Where the volume may share blocks, the private size of a folder, link or device stays
        // unset, since extents are mapped for regular files alone.
        if (extended && attributes.type != platform::FileType::regular) {
            // Where nothing is ever shared, every object's bytes are its own.
            if (!sharesBlocks(entry)) {
                entry.privateSize = entry.allocated;
            }
        } else if (extended) {
            // Where statx already carries the inode flags, opening the file to ask
            // again would only cost three calls per file.
            bool flagsKnown = attributes.inodeFlagsReported;
            if (!flagsKnown) {
                const platform::InodeFlagsResult flags =
                    platform::readInodeFlags(calls_, fd, entry.name.c_str(), attributes);
                if (flags.unsupported) {
                    return flags.error;
                }
                flagsKnown = flags.error == 0;
                entry.bsdFlags |= bsdFlagsFrom(flags.flags);
            }
            // If the flags could not be read, the private size and the extended flags stay unset
            // instead of being guessed.
            if (flagsKnown) {
                std::uint64_t ext = 0;
                const bool mayShare = sharesBlocks(entry);
                if (mayShare) {
                    ext |= RawEntry::extMayShareBlocks;
                    // Sets the private size, and the compression the flags miss.
                    applyExtentMap(fd, attributes, entry);
                } else {
                    entry.privateSize = entry.allocated;
                }
                // No Linux file system flags sparseness; it follows from the sizes.
                if (looksSparse(entry)) {
                    ext |= RawEntry::extSparse;
                }
                entry.extFlags = ext;
            }
        }
        keep();
    }
    return 0;
}

int DirectoryReader::readWithStream(int fd, std::vector<RawEntry>& entries,
                                    const PartTaker& takePart, std::size_t& parts,
                                    Tally* tally) const {
    // The stream gets a duplicate, so the caller keeps its own descriptor. Both share one
    // position, hence the rewind before the first name.
    const platform::TableDirectoryStream stream(calls_, calls_.dup(fd));
    if (!stream) {
        return errno;
    }
    calls_.rewinddir(stream.get());
    std::size_t listed = 0;
    const auto keep = [&](RawEntry& entry) {
        ++listed;
        if (tally == nullptr || !tally->countedAway(entry)) {
            entries.push_back(std::move(entry));
        }
    };
    for (;;) {
        // readdir returns null both at the end and on failure; with errno cleared first, the
        // return below gives 0 for the end and the error otherwise.
        errno = 0;
        const struct dirent* record = calls_.readdir(stream.get());
        if (record == nullptr) {
            return errno;
        }
        const std::string_view name(record->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        RawEntry entry;
        entry.name = std::string(name);
        struct stat status {};
        // A link is described itself and not followed. On failure the name is kept with its error
        // and the inode from the listing.
        if (calls_.fstatat(fd, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.error = errno;
            entry.inode = record->d_ino;
            keep(entry);
            continue;
        }
        const platform::FileAttributes attributes = platform::attributesFromStat(status);
        switch (attributes.type) {
        case platform::FileType::regular:
            entry.vtype = RawEntry::typeRegular;
            break;
        case platform::FileType::directory:
            entry.vtype = RawEntry::typeDirectory;
            break;
        case platform::FileType::symbolicLink:
            entry.vtype = RawEntry::typeSymlink;
            break;
        default:
            // Devices, pipes and sockets are not told apart here, unlike in the bulk read.
            entry.vtype = RawEntry::typeOther;
            break;
        }
        entry.dev = attributes.device;
        entry.inode = attributes.inode;
        entry.nlink = attributes.linkCount > UINT32_MAX
                          ? UINT32_MAX
                          : static_cast<std::uint32_t>(attributes.linkCount);
        // Other types keep the entry's default sizes, and this path sets no flags or private size
        // for any type.
        if (entry.vtype == RawEntry::typeRegular || entry.vtype == RawEntry::typeSymlink) {
            entry.logical = attributes.size;
            entry.allocated = attributes.allocated;
        }
        entry.mtime = attributes.modifiedSeconds;
        keep(entry);
        if (!handOverFullPart(entries, listed, takePart, partSize_, parts)) {
            // `stoppedBetweenFills_` stays false here: a stream reads ahead, so the descriptor may
            // already stand beyond the last name delivered.
            return ECANCELED;
        }
    }
}

} // namespace orvane
