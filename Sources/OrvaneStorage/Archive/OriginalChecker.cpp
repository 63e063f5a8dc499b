/*
 * Compares an archive with its manifest and with the objects on disk while the archive is being
 * decoded. `check` passes an OriginalChecker to `decode`: writeHeader settles the entry before it
 * and notes the fields of the new one, writeBlob hashes or gathers the data, and finishEntry does
 * the comparing. The first entry has to be the table of contents, and the last one is settled by
 * finish or close. The first difference is kept in `failure_` and ends the decoding with an
 * exception, while paths the archive lacks are found afterwards by `missing`. With a Packing,
 * entries are also held against the digests taken while packing, and files untouched since then
 * are not read from disk again.
 */
#include "OrvaneStorage/Archive/Internal/OriginalChecker.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/Internal/ExtentMap.hpp"
#include "OrvaneStorage/Archive/Internal/Sha256Digest.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "OrvaneStorage/Safety/CanonicalText.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/QuotedName.hpp"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::ZrkArchive {

namespace {

using platform::quoted;

// Progress is reported when more than this has passed since the last report; while `lastReport_`
// is still empty, the first entry to get that far reports at once.
constexpr auto reportInterval = std::chrono::milliseconds(200);

// readlink cuts a long target without an error, so the buffer has one byte more than PATH_MAX and
// a result that fills it counts as cut. Such a target gives none, just as a failed call does.
std::optional<std::string> readLink(const std::string& path) {
    std::string target(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Digest of the whole file from offset 0 until a read gives no bytes; an empty file gives the
// digest of no data. The size is not looked at, so a file that has grown simply gets another
// digest. `onRead` is told the length of each piece, not the running total.
std::optional<std::array<std::uint8_t, 32>> digestOfFile(int fd, const BytesRead& onRead = {}) {
    archive_detail::Sha256Digest hasher;
    std::vector<std::uint8_t> buffer(1024 * 1024);
    for (std::uint64_t at = 0;;) {
        const ssize_t count = platform::FullIO::readAt(fd, buffer.data(), buffer.size(), at);
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return hasher.finish();
        }
        hasher.add(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
        at += static_cast<std::uint64_t>(count);
        if (onRead) {
            onRead(static_cast<std::uint64_t>(count));
        }
    }
}

// The digest of the open file's bytes at the extents of `map`, or none when it cannot be
// read, has another size, or holds anything but zeros outside them. Holes are skipped, not
// read.
std::optional<std::array<std::uint8_t, 32>> digestOfExtents(int fd,
                                                            const archive_detail::ExtentMap& map,
                                                            std::uint64_t size,
                                                            const BytesRead& onRead = {}) {
    // The map describes a file of exactly `size` bytes, so another size is settled before anything
    // is read.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || static_cast<std::uint64_t>(status.st_size) != size) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(1024 * 1024);
    // Hands the bytes from `from` up to but without `to` to `consume`, in pieces no larger than
    // the buffer: 2.5 MiB come as 1, 1 and 0.5 MiB. A short read is a failure, because it means
    // the file ends earlier than the range. An empty range succeeds without a read.
    const auto readRange = [&](std::uint64_t from, std::uint64_t to, const auto& consume) {
        while (from < to) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(to - from, buffer.size()));
            if (platform::FullIO::readAt(fd, buffer.data(), wanted, from) !=
                static_cast<ssize_t>(wanted)) {
                return false;
            }
            consume(std::span<const std::uint8_t>(buffer.data(), wanted));
            from += wanted;
        }
        return true;
    };
    bool zeros = true;
    const auto checkZeros = [&zeros](std::span<const std::uint8_t> piece) {
        zeros = zeros && std::all_of(piece.begin(), piece.end(),
                                     [](std::uint8_t byte) { return byte == 0; });
    };
    // A gap between extents must hold no data; what the file system keeps there is read.
    const auto gapIsEmpty = [&](std::uint64_t from, std::uint64_t to) {
        // Visits only the stretches of the gap that the file system reports as data. For a gap
        // from 4096 to 20480 with data from 8192 to 12288, those 4096 bytes are read and tested,
        // then the search goes on at 12288. Data that is all zeros is accepted, since a file
        // system may store zeros instead of a hole.
        while (from < to && zeros) {
            const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
            if (data < 0 || static_cast<std::uint64_t>(data) >= to) {
                // ENXIO is how lseek says that no data follows, so the rest of the gap is a hole.
                // After any other error nothing is known about the gap, and it does not count as
                // empty.
                return data >= 0 || errno == ENXIO;
            }
            const off_t hole = ::lseek(fd, data, SEEK_HOLE);
            // Where the end of the data cannot be found, the whole rest of the gap is read:
            // slower, but nothing is passed over.
            const std::uint64_t end =
                hole < 0 ? to : std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), to);
            if (!readRange(static_cast<std::uint64_t>(data), end, checkZeros)) {
                return false;
            }
            from = end;
        }
        return zeros;
    };
    archive_detail::Sha256Digest hasher;
    // `at` is the end of the extent before, so each round covers the gap in front of an extent and
    // then the extent. With extents 0 to 4096 and 8192 to 12288 in a file of 16384 bytes, the
    // digest covers 8192 bytes and the gaps tested are 4096 to 8192 and, after the loop, 12288 to
    // 16384.
    std::uint64_t at = 0;
    for (const archive_detail::Extent& extent : map) {
        if (!gapIsEmpty(at, extent.offset) ||
            !readRange(extent.offset, extent.offset + extent.length,
                       [&](std::span<const std::uint8_t> piece) {
                           hasher.add(piece);
                           if (onRead) {
                               onRead(piece.size());
                           }
                       })) {
            return std::nullopt;
        }
        at = extent.offset + extent.length;
    }
    // What follows the last extent; with an empty map this is the whole file.
    if (!gapIsEmpty(at, size)) {
        return std::nullopt;
    }
    return hasher.finish();
}

std::optional<FieldTime> timeField(const ArchiveHeader& header, FieldKey key) {
    const FieldValue* value = header.field(key);
    const auto* time = value != nullptr ? std::get_if<FieldTime>(value) : nullptr;
    return time != nullptr ? std::optional(*time) : std::nullopt;
}

// Equal to the nanosecond; a time the archive does not hold equals nothing, so a missing field
// counts as a change.
bool sameTime(const std::optional<FieldTime>& archived, const struct timespec& now) {
    return archived && archived->seconds == now.tv_sec &&
           archived->nanoseconds == static_cast<std::uint32_t>(now.tv_nsec);
}

// One number in place of two, so that a margin can be taken off before comparing: 5 s and 20 ns
// become 5'000'000'020.
std::int64_t nanoseconds(const FieldTime& time) {
    return time.seconds * 1'000'000'000 + time.nanoseconds;
}

// Far more than the coarsest clock a file system stamps its times with.
constexpr std::int64_t clockMargin = 1'000'000'000;

} // namespace

// Reads a file in the way its archived digest was formed: only the mapped bytes where `extents` is
// set, the whole file otherwise. Only so can the result be compared with `object.digest`. None
// means that the file could not be read or no longer fits its map.
std::optional<std::array<std::uint8_t, 32>> digestOnDisk(int fd, const CheckedObject& object,
                                                         const BytesRead& onRead) {
    if (object.extents) {
        return digestOfExtents(fd, *object.extents, static_cast<std::uint64_t>(object.size),
                               onRead);
    }
    return digestOfFile(fd, onRead);
}

struct OriginalChecker::Hasher : archive_detail::Sha256Digest {};

// `packing` may be null; otherwise it is kept as a pointer and has to outlive the checker.
OriginalChecker::OriginalChecker(std::string parent, const Manifest& manifest,
                                 const Packing* packing, std::shared_ptr<CompressionStop> stop,
                                 Progress progress)
    : parent_(std::move(parent)), stop_(std::move(stop)), progress_(std::move(progress)),
      written_(manifest), packing_(packing), total_(manifest.bytes), hasher_() {
    try {
        hasher_ = std::make_unique<Hasher>();
    } catch (const std::runtime_error&) {
        // `check` builds the checker before it enters its try block, so this message reaches the
        // caller as it is, without the words about an archive that did not match.
        throw ArchiveError::failed("SHA-256 is not available.");
    }
    for (const auto& entry : manifest.entries) {
        expected_.emplace(entry.p, entry); // of two entries with one path the first counts
    }
}

// Defaulted here and not in the class, because destroying `hasher_` needs the complete Hasher
// defined above.
OriginalChecker::~OriginalChecker() = default;

// A new header is the only sign that the entry before it is complete, so finishEntry has to run
// before any of the fields it compares are overwritten below. The stop is asked for here, once for
// each entry, and not between the pieces of a large file.
void OriginalChecker::writeHeader(const ArchiveHeader& header) {
    if (stop_ && stop_->isRequested()) {
        throw ArchiveError::stopped();
    }
    finishEntry();
    const auto path = string(header, "PAT");
    if (!path) {
        differ("an entry has no name");
    }
    if (first_) {
        first_ = false;
        if (*path != manifestPath) {
            differ("the table of contents is not the first entry");
        }
        readingTableOfContents_ = true;
    }
    current_ = *path;
    if (packing_ != nullptr) {
        readBack_.begin(header);
    }
    type_ = uint(header, "TYP").value_or(0);
    link_ = string(header, "LNK");
    modified_ = timeField(header, FieldKeys::MTM);
    changed_ = timeField(header, FieldKeys::CTM);
    storedDigest_ = digest(header);
    // An SPM field marks a file with holes: SIZ is then its full size, and DAT holds just the
    // bytes of its extents. A file of 1 MiB with 4096 bytes of data has a `sparseSize_` of 1048576
    // and a `dataSize_` of 4096. For other entries `sparseSize_` stays empty and `dataSize_` is
    // the file's size.
    sparseSize_ = header.field(FieldKeys::SPM) != nullptr ? uint(header, "SIZ") : std::nullopt;
    extentBytes_.clear();
    const FieldValue* data = header.field(FieldKeys::DAT);
    const auto* blob = data != nullptr ? std::get_if<FieldBlob>(data) : nullptr;
    dataSize_ = blob != nullptr ? blob->size : 0;
    // Without this, data hashed for an entry whose digest is never taken would run into the digest
    // of the next one.
    hasher_->restart();
}

// Sorts the pieces by key: an extent map is gathered for checkFile, the data of the table of
// contents is gathered for parsing, and other file data goes straight into the hasher without
// being kept. With a Packing every piece, whatever its key, also goes into `readBack_`.
void OriginalChecker::writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) {
    if (packing_ != nullptr) {
        readBack_.add(key, bytes);
    }
    if (key == FieldKeys::SPM && sparseSize_) {
        // Tested before the insert, so the gathered map never grows past the limit, however much
        // the entry holds.
        if (extentBytes_.size() + bytes.size() > archive_detail::largestExtentMapSize) {
            differ(quoted(current_.value_or("?")) + " reads back differently");
        }
        extentBytes_.insert(extentBytes_.end(), bytes.begin(), bytes.end());
        return;
    }
    if (key != FieldKeys::DAT) {
        return;
    }
    if (readingTableOfContents_) {
        if (tableOfContents_.size() + bytes.size() > largestManifestSize) {
            differ("the table of contents reads back differently");
        }
        tableOfContents_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return;
    }
    hasher_->add(bytes);
}

// Compares parsed values and not text, so every field has to come through writing and parsing
// unchanged. Text that cannot be parsed leaves `readBack` empty, which equals no manifest and
// fails in the same way.
void OriginalChecker::checkTableOfContents() {
    std::optional<Manifest> readBack;
    try {
        readBack = JSONValue::parse(tableOfContents_).decode<Manifest>();
    } catch (const JSONError&) {
    }
    tableOfContents_.clear();
    if (readBack != written_) {
        differ("the table of contents reads back differently");
    }
}

// No header follows the last entry, so it is settled here. `finished_` makes a second call, such
// as close after finish, do nothing.
void OriginalChecker::close() {
    if (!finished_) {
        finishEntry();
    }
    finished_ = true;
}

void OriginalChecker::finish() {
    close();
}

// Tells the truth only once the last entry is settled, because finishEntry is what fills `seen_`.
std::vector<std::string> OriginalChecker::missing() const {
    std::vector<std::string> result;
    for (const auto& [path, entry] : expected_) {
        if (!seen_.contains(path)) {
            result.push_back(path);
        }
    }
    return result;
}

// Never returns, and callers rely on that: writeHeader uses `*path` right after its test. The
// first text is kept because `check` prefers it to the message of whatever exception finally
// reaches it.
void OriginalChecker::differ(std::string text) {
    if (!failure_) {
        failure_ = text;
    }
    throw ArchiveError::failed(std::move(text));
}

void OriginalChecker::finishEntry() {
    if (!current_) {
        return;
    }
    const std::string path = std::move(*current_);
    // Cleared before the checks, so that an entry whose check throws is not settled a second time
    // by a later close.
    current_.reset();
    checkPacked(path);
    if (readingTableOfContents_) {
        readingTableOfContents_ = false;
        checkTableOfContents();
        return;
    }
    if (path == manifestPath) {
        return;
    }
    const auto found = expected_.find(path);
    if (found == expected_.end()) {
        differ(quoted(path) + " appeared while it was being archived");
    }
    seen_.insert(path);
    const Manifest::Entry& entry = found->second;
    const std::string onDisk = this->onDisk(path);
    struct stat status {};
    // lstat, so that a link is examined itself and not what it points to.
    if (::lstat(onDisk.c_str(), &status) != 0) {
        differ(quoted(path) + " vanished while it was being archived");
    }
    record(path, status);
    switch (entry.t) {
    case Manifest::Kind::file:
        checkFile(path, entry, status);
        break;
    case Manifest::Kind::folder:
        if (type_ != static_cast<std::uint64_t>(EntryType::directory) || !S_ISDIR(status.st_mode)) {
            differ(quoted(path) + " changed type");
        }
        break;
    case Manifest::Kind::link: {
        if (type_ != static_cast<std::uint64_t>(EntryType::link) || !S_ISLNK(status.st_mode)) {
            differ(quoted(path) + " changed type");
        }
        const auto target = readLink(onDisk);
        // A link whose target cannot be read agrees only with an entry that stores no target.
        const bool same = target ? link_ && CanonicalText::equal(*link_, *target) : !link_;
        if (!same) {
            differ("the link " + quoted(path) + " changed");
        }
        break;
    }
    // For these it is enough that the entry is in the manifest and that something stands at its
    // path; the type is not compared.
    case Manifest::Kind::other:
        break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (progress_ && (!lastReport_ || now - *lastReport_ > reportInterval)) {
        lastReport_ = now;
        progress_(Phase::checking, done_, total_);
    }
}

void OriginalChecker::checkPacked(const std::string& path) {
    if (packing_ == nullptr) {
        return;
    }
    // Counts every entry, the table of contents included as number 0, since the digests are
    // matched by position and not by path. Passing over one entry would shift all that follow. An
    // entry beyond the last digest counts as a difference.
    const std::size_t index = entryIndex_++;
    const auto& packed = packing_->entries.digests();
    if (index >= packed.size() || readBack_.finish() != packed[index]) {
        differ(index == 0 ? std::string("the table of contents reads back differently")
                          : quoted(path) + " reads back differently");
    }
}

// Finds the object when the item stands under another name than the archived one. With the parent
// "/data", the root "Photos" and the `onDiskName` "Photos-1", the path "Photos/a.jpg" becomes
// "/data/Photos-1/a.jpg". Messages go on using the archived path.
std::string OriginalChecker::onDisk(const std::string& path) const {
    if (packing_ == nullptr || packing_->onDiskName.empty()) {
        return parent_ + "/" + path;
    }
    // Every path begins with the root's name, the item's own.
    return parent_ + "/" + packing_->onDiskName + path.substr(written_.root.size());
}

void OriginalChecker::record(const std::string& path, const struct stat& status) {
    if (packing_ != nullptr && packing_->checked != nullptr) {
        packing_->checked->insert_or_assign(path, CheckedObject::of(status));
    }
}

// Whether a file has to be read again; needs a Packing. In doubt the answer is yes: when change
// times are not kept, when the entry holds none, or when it lies less than the margin before the
// start. For a start at 100 s, a change at 99.2 s means reading again and one at 98.5 s does not.
bool OriginalChecker::changedSincePacking() const {
    return !packing_->changeTimeKept || !changed_ ||
           nanoseconds(*changed_) >= nanoseconds(packing_->started) - clockMargin;
}

// Settles a file in stages: type, size against the manifest, extent map, then content. The hasher
// holds the digest of the archived data by now, as all of the entry's blobs have arrived.
void OriginalChecker::checkFile(const std::string& path, const Manifest::Entry& entry,
                                const struct stat& status) {
    if (type_ != static_cast<std::uint64_t>(EntryType::regularFile) || !S_ISREG(status.st_mode)) {
        differ(quoted(path) + " changed type");
    }
    const std::string onDisk = this->onDisk(path);
    const auto archived = hasher_->finish();
    const std::uint64_t archivedSize = sparseSize_.value_or(dataSize_);
    // Grown or shrunk between the walk and the writing: the table of contents is wrong.
    if (static_cast<std::int64_t>(archivedSize) != entry.s) {
        differ(quoted(path) + " changed while it was being archived");
    }
    CheckedObject object = CheckedObject::of(status);
    object.digest = archived;
    if (sparseSize_) {
        // A map that cannot be decoded for these two sizes is a fault of the archive and not of
        // the file, hence the message.
        object.extents = archive_detail::decodedExtents(extentBytes_, *sparseSize_, dataSize_);
        if (!object.extents) {
            differ(quoted(path) + " reads back differently");
        }
    }
    // The way without reading the file from disk: the digest in the header vouches for the
    // archived data, and the size and both times, still the same now, stand for the file. Times
    // too close to the start could hide a later write, which is why changedSincePacking sends
    // those files the other way.
    if (packing_ != nullptr && !changedSincePacking()) {
        // The header was written with the data it stands for; the data must read back so.
        if (!storedDigest_ || !std::equal(archived.begin(), archived.end(), storedDigest_->begin(),
                                          storedDigest_->end())) {
            differ(quoted(path) + " reads back differently");
        }
        // This branch opens nothing, so whether the file can be read is asked separately.
        if (::access(onDisk.c_str(), R_OK) != 0) {
            differ(quoted(path) + " could not be read again");
        }
        if (static_cast<std::uint64_t>(status.st_size) != archivedSize ||
            !sameTime(modified_, status.st_mtim) || !sameTime(changed_, status.st_ctim)) {
            differ(quoted(path) + " changed while it was being archived");
        }
    } else {
        // Not blocking on open, so that a pipe put in a file's place cannot hang the reader.
        const platform::FileDescriptor file(
            ::open(onDisk.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            differ(quoted(path) + " could not be read again");
        }
        // What is read is what stands at the name and what the removal will find there.
        if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
            differ(quoted(path) + " changed while it was being archived");
        }
        // Read against the size the archive holds, not the size now.
        const auto current = object.extents
                                 ? digestOfExtents(file.get(), *object.extents, archivedSize)
                                 : digestOfFile(file.get());
        // With extents, none can also mean another size or data inside a hole, so the message
        // speaks of a change and not of a failed read.
        if (!current) {
            differ(quoted(path) + (object.extents ? " changed while it was being archived"
                                                  : " could not be read again"));
        }
        if (*current != archived) {
            differ(quoted(path) + " changed while it was being archived");
        }
    }
    if (packing_ != nullptr && packing_->checked != nullptr) {
        // Replaces the plain record made by finishEntry with one that has the digest and the
        // extents, and does so only after every check of the file has passed.
        packing_->checked->insert_or_assign(path, std::move(object));
    }
    // Grows by the size in the manifest whether or not the file was read again; folders and links
    // add nothing.
    done_ += entry.s;
}

namespace {

void check(const std::string& archive, const Manifest& manifest, const std::string& parent,
           const Packing* packing, const std::shared_ptr<CompressionStop>& stop,
           const Progress& progress) {
    const auto framed = [](const std::string& text) {
        return ArchiveError::failed("The archive did not match the original (" + text +
                                    "), so nothing was removed.");
    };
    OriginalChecker checker(parent, manifest, packing, stop, progress);
    try {
        decode(archive, checker);
    } catch (const std::exception& error) {
        // Asked first, so that a stop is reported as a stop and not as an archive that does not
        // match, whatever exception ended the decoding.
        if (stop && stop->isRequested()) {
            throw ArchiveError::stopped();
        }
        throw framed(checker.failure().value_or(error.what()));
    }
    if (checker.failure()) {
        throw framed(*checker.failure());
    }
    // Reached only after a complete decode, as an entry not yet read would otherwise count as
    // missing.
    const auto missing = checker.missing();
    if (!missing.empty()) {
        const std::size_t count = missing.size();
        throw ArchiveError::failed(quoted(missing.front()) + " is missing from the archive (" +
                                   std::to_string(count) + " item" + (count == 1 ? "" : "s") +
                                   " in all), so nothing was removed.");
    }
}

} // namespace

// Without a Packing: every file is read from disk again, and no records of the checked objects are
// kept.
void verifyAgainstOriginal(const std::string& archive, const Manifest& manifest,
                           const std::string& parent, const std::shared_ptr<CompressionStop>& stop,
                           const Progress& progress) {
    check(archive, manifest, parent, nullptr, stop, progress);
}

// As above, but also holds each entry against its packing digest, reads again only the files
// changedSincePacking names, and fills `packing.checked` where it is set.
void verifyAgainstPacking(const std::string& archive, const Manifest& manifest,
                          const std::string& parent, const Packing& packing,
                          const std::shared_ptr<CompressionStop>& stop, const Progress& progress) {
    check(archive, manifest, parent, &packing, stop, progress);
}

} // namespace orvane::ZrkArchive
