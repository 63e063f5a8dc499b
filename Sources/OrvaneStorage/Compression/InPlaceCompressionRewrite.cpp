/*
 * Replaces a file with a copy of itself that the file system stores compressed, or plain again,
 * keeping its name and content. rewrite() serves both directions: it turns away unsuitable files,
 * writes a hidden copy in the same folder, measures and compares it, gives it the original's
 * dates, mode and flags, and renames it over the original. The stat taken at the start is the
 * reference for later checks, so a file found to have changed meanwhile is left alone.
 * TemporaryCopy removes the copy on early returns, and WriteLease guards the moment of the swap.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Compression/Internal/PathText.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExtentReader.hpp"
#include "Platform/FileAttributes.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/RandomUUID.hpp"
#include "Platform/TransparentCompression.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvane::InPlaceCompression {

namespace {

using platform::FileDescriptor;
namespace Compression = platform::TransparentCompression;

// Space that must be free on top of the copy's own size: 512 MiB.
constexpr std::int64_t copyMargin = 536'870'912;
constexpr std::size_t copyBlock = 65'536;
constexpr std::size_t compareBlock = 1'048'576;
// O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging should
// the path have become a FIFO since it was last looked at.
constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Reads errno, so it has to be called before anything else that may set it.
std::string withError(const char* text) {
    return std::string(text) + platform::errorMessage(errno);
}

// Removes the hidden copy on every way out, unless the rename consumed its name.
class TemporaryCopy {
public:
    explicit TemporaryCopy(std::string path) : path_(std::move(path)) {}
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    ~TemporaryCopy() {
        if (!consumed_) {
            ::unlink(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }
    // To be called once the rename has succeeded: the hidden name is then free for others, and the
    // destructor must not unlink it.
    void consume() { consumed_ = true; }

private:
    std::string path_;
    bool consumed_ = false;
};

// The raw inode flags of the regular file at `path`, when it is still the file `expected`
// describes.
std::optional<int> rawFlags(const std::string& path, const struct stat& expected) {
    const FileDescriptor file(::open(path.c_str(), readFlags));
    struct stat status {};
    int flags = 0;
    // Inode and device are compared on the open descriptor, so a different file that took over the
    // path yields no flags rather than wrong ones.
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_ino != expected.st_ino || status.st_dev != expected.st_dev ||
        Compression::readRawFlags(file.get(), flags) != 0) {
        return std::nullopt;
    }
    return flags;
}

// What the file system stores of the file, measured where its own figures can be read.
// Data not yet written back has no extents, so the file is flushed first; that changes
// nothing of what it holds.
std::optional<std::int64_t> storedBytes(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), readFlags));
    if (!file) {
        return std::nullopt;
    }
    ::fsync(file.get());
    return Compression::storedBytes(file.get());
}

// The reader takes the folder's descriptor and the bare file name. A folder that cannot be opened
// is reported through the error field of the result.
platform::ExtentUsage extents(const std::string& path, const struct stat& status) {
    const std::optional<std::string> folder = PathUtil::parent(path);
    const FileDescriptor directory(
        ::open(folder.value_or("/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        return platform::ExtentUsage{.error = errno};
    }
    platform::ExtentReader reader;
    return reader.read(*platform::SystemCalls::shared(), directory.get(),
                       PathUtil::lastComponent(path).c_str(), platform::attributesFromStat(status));
}

// Returns nothing on success and a message on failure. A file system without extended attributes
// (ENOTSUP) counts as success, since there is nothing to copy.
std::optional<std::string> copyUserAttributes(int source, int destination) {
    const ssize_t listed = ::flistxattr(source, nullptr, 0);
    if (listed < 0) {
        return errno == ENOTSUP ? std::nullopt
                                : std::optional(withError("its attributes could not be copied: "));
    }
    // The extra byte keeps the size above zero: with a size of zero flistxattr would merely report
    // the length again instead of filling the buffer.
    std::vector<char> names(static_cast<std::size_t>(listed) + 1);
    const ssize_t got = ::flistxattr(source, names.data(), names.size());
    if (got < 0) {
        return withError("its attributes could not be copied: ");
    }
    std::vector<char> value;
    // The list is a run of names that each end in a zero byte: "user.a" and "user.bc" start at
    // offsets 0 and 7, and the loop ends at 15.
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (!name.starts_with("user.")) {
            continue; // the file system's and the security modules' own attributes stay theirs
        }
        const ssize_t size = ::fgetxattr(source, name.c_str(), nullptr, 0);
        if (size < 0) {
            return withError("its attributes could not be copied: ");
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t read = ::fgetxattr(source, name.c_str(), value.data(), value.size());
        if (read < 0 || ::fsetxattr(destination, name.c_str(), value.data(),
                                    static_cast<std::size_t>(read), 0) != 0) {
            return withError("its attributes could not be copied: ");
        }
    }
    return std::nullopt;
}

// The copy of either direction: marked for compression (or cleared of a mark it took over
// from its folder) while still empty, so that the file system stores every byte that way.
std::optional<std::string> writeCopy(const std::string& source, const std::string& destination,
                                     const struct stat& st, bool compressed,
                                     const RewriteHooks& hooks) {
    const FileDescriptor input(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!input) {
        return withError("it could not be read: ");
    }
    // O_EXCL refuses a name that exists already, and mode 0600 keeps the content private until
    // rewrite() sets the original's permissions.
    const FileDescriptor output(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output) {
        return withError("the copy could not be created: ");
    }
    if (hooks.reached) {
        hooks.reached(RewriteStep::copyCreated);
    }
    if (std::optional<std::string> failure = copyUserAttributes(input.get(), output.get())) {
        return failure;
    }
    if (compressed) {
        if (const int error = Compression::markForCompression(output.get()); error != 0) {
            return "The file system did not accept the compressed copy: " +
                   platform::errorMessage(error);
        }
    } else {
        // A failure here is not reported at once: rewrite() reads the finished copy's flags and
        // fails if the mark is still there.
        Compression::clearCompressionMark(output.get());
    }
    std::vector<char> buffer(copyBlock);
    // Copies exactly the length seen in the given stat: 150,000 bytes go in blocks of 65,536,
    // 65,536 and 18,928. A source that has shrunk fails in the read, and one that has grown is
    // noticed when rewrite() compares the contents.
    for (std::int64_t remaining = st.st_size; remaining > 0;) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(remaining, static_cast<std::int64_t>(copyBlock)));
        if (platform::FullIO::read(input.get(), buffer.data(), wanted) !=
            static_cast<ssize_t>(wanted)) {
            return "it could not be read to the end";
        }
        if (!platform::FullIO::write(output.get(), std::string_view(buffer.data(), wanted))) {
            return withError("the compressed data could not be written: ");
        }
        remaining -= static_cast<std::int64_t>(wanted);
    }
    // Data still waiting to be written back could fail after the rename; the flush brings such an
    // error out while the original is still in place.
    if (::fsync(output.get()) != 0) {
        return withError("the compressed data could not be written: ");
    }
    if (hooks.reached) {
        hooks.reached(RewriteStep::copyWritten);
    }
    return std::nullopt;
}

// Tells whether a file is still the one seen before and not written to since: same inode and
// device, same length, same modification time to the nanosecond. Access times must stay out of it,
// as reading the file for the copy may move them.
bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A write lease on the file: granted only while no other descriptor of it is open
// anywhere, and it makes any later open wait until it is released.
class WriteLease {
public:
    // Refused means that another descriptor is open, or that the file could not be opened or is
    // not the expected one. Unavailable means that the lease failed for another reason, such as a
    // file system that does not offer leases.
    enum class State { held, refused, unavailable };

    WriteLease(const std::string& path, const struct stat& expected)
        : file_(::open(path.c_str(), readFlags)) {
        struct stat status {};
        // Checked on the very descriptor that takes the lease, so the lease cannot end up on a
        // file that replaced the expected one.
        if (!file_ || ::fstat(file_.get(), &status) != 0 || !sameStamp(status, expected)) {
            state_ = State::refused;
            return;
        }
        if (::fcntl(file_.get(), F_SETLEASE, F_WRLCK) == 0) {
            state_ = State::held;
        } else {
            state_ = errno == EAGAIN || errno == EBUSY ? State::refused : State::unavailable;
        }
    }
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;
    ~WriteLease() {
        if (state_ == State::held) {
            ::fcntl(file_.get(), F_SETLEASE, F_UNLCK);
        }
    }

    State state() const { return state_; }

private:
    FileDescriptor file_;
    State state_ = State::unavailable;
};

// Nothing when no random UUID could be had. A UUID that starts with 1B4E28BA-2FA1 gives
// ".kestrin-1b4e28ba-2fa".
std::optional<std::string> temporaryName() {
    const std::optional<std::string> uuid = platform::randomUUID();
    if (!uuid) {
        return std::nullopt;
    }
    return ".kestrin-" + platform::asciiLowercased(uuid->substr(0, 12));
}

// A rename is a change to the folder, so the folder itself has to be flushed for the swap to
// survive a power loss. Failure is ignored, as the swap has already taken place.
void syncFolder(const std::string& folder) {
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) {
        ::fsync(directory.get());
    }
}

} // namespace

CompressionOutcome compress(const std::string& path, const IsOpen& isOpen) {
    return rewrite(path, true, isOpen);
}

CompressionOutcome decompress(const std::string& path, const IsOpen& isOpen) {
    return rewrite(path, false, isOpen);
}

// A file that cannot be examined gives false, the same answer as an uncompressed one.
bool isCompressed(const std::string& path) {
    platform::FileAttributes attributes;
    return platform::examineAt(*platform::SystemCalls::shared(), AT_FDCWD, path.c_str(),
                               attributes) == 0 &&
           (attributes.flags & platform::FileFlag::compressed) != 0;
}

// The destination must not exist yet. On failure a partly written file may remain there, and
// removing it is up to the caller.
std::optional<std::string> writeCompressedCopy(const std::string& source,
                                               const std::string& destination,
                                               const struct stat& st) {
    return writeCopy(source, destination, st, true, {});
}

// Rounds the need up to whole blocks and compares it with f_bavail, the blocks open to
// unprivileged users. For 1,000,000,000 bytes and blocks of 4,096 the need is 1,536,870,912 bytes,
// which makes 375,213 blocks.
bool hasRoomForCopy(const std::string& folder, std::int64_t bytes) {
    const std::int64_t need = bytes + copyMargin;
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0) {
        return true; // nothing to go by; the copy itself fails cleanly when space runs out
    }
    // A block size of zero would divide by zero below, so it is answered as no room.
    if (status.f_frsize == 0) {
        return false;
    }
    // Counted in blocks, so that a huge volume cannot overflow the product.
    const std::uint64_t blocksNeeded =
        (static_cast<std::uint64_t>(need) + status.f_frsize - 1) / status.f_frsize;
    return status.f_bavail >= blocksNeeded;
}

// False also when either file cannot be opened or read, so a false result alone does not prove a
// difference. Two empty files are the same.
bool sameContent(const std::string& first, const std::string& second) {
    const FileDescriptor a(::open(first.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const FileDescriptor b(::open(second.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!a || !b) {
        return false;
    }
    std::vector<char> left(compareBlock);
    std::vector<char> right(compareBlock);
    for (;;) {
        const ssize_t gotLeft = platform::FullIO::read(a.get(), left.data(), left.size());
        const ssize_t gotRight = platform::FullIO::read(b.get(), right.data(), right.size());
        // This relies on reads that fill the buffer unless the file ends: unequal counts then mean
        // that one file is shorter.
        if (gotLeft < 0 || gotRight < 0 || gotLeft != gotRight) {
            return false;
        }
        if (gotLeft == 0) {
            return true;
        }
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(gotLeft)) != 0) {
            return false;
        }
    }
}

// Until the rename the original is not modified, so an early return leaves it in place under its
// name. Skipped stands for a file that is unsuitable, busy or not worth the change, failed for a
// step that went wrong. The hooks run between steps, so whatever they do to the file is there for
// the checks that follow.
CompressionOutcome rewrite(const std::string& path, bool compressed, const IsOpen& isOpen,
                           const RewriteHooks& hooks) {
    const auto reached = [&](RewriteStep step) {
        if (hooks.reached) {
            hooks.reached(step);
        }
    };
    struct stat original {};
    // lstat looks at the link itself, so a symbolic link is turned away below as not ordinary
    // instead of having its target replaced.
    if (::lstat(path.c_str(), &original) != 0) {
        return CompressionOutcome::failed("it is no longer there");
    }
    if (!S_ISREG(original.st_mode)) {
        return CompressionOutcome::skipped("it is not an ordinary file");
    }
    // The rename replaces one name; other hard links would keep the old inode, which would split
    // the file in two and free nothing.
    if (original.st_nlink != 1) {
        return CompressionOutcome::skipped("it has more than one name (hard link)");
    }
    if (original.st_uid != ::getuid()) {
        return CompressionOutcome::skipped("it belongs to another user");
    }
    // Flags that cannot be read count as none set, so compressing goes on while decompressing ends
    // below as not compressed.
    const int originalFlags = rawFlags(path, original).value_or(0);
    const std::uint32_t flags = platform::fileFlagsFromInodeFlags(originalFlags);
    if ((flags & (platform::FileFlag::immutable | platform::FileFlag::appendOnly)) != 0) {
        return CompressionOutcome::skipped("it is locked");
    }
    const bool isMarked = (flags & platform::FileFlag::compressed) != 0;
    if (compressed && isMarked) {
        return CompressionOutcome::skipped("it is compressed already");
    }
    if (!compressed && !isMarked) {
        return CompressionOutcome::skipped("it is not compressed");
    }
    const std::string type = fsType(path);
    if (!supportsCompression(type)) {
        return CompressionOutcome::skipped("its disk (" + type + ") does not support compression");
    }
    if (compressed && extents(path, original).sharedBytes > 0) {
        return CompressionOutcome::skipped("it shares its blocks with another copy (a reflink "
                                           "copy), so compressing would not free "
                                           "space");
    }
    // An early look that saves the work of copying; it is repeated just before the swap, as an app
    // may open the file during the copy.
    if (isOpen && isOpen(path)) {
        return CompressionOutcome::skipped("it is open in an app");
    }
    // The copy goes into the original's own folder because rename cannot cross file systems.
    const std::string folder = PathUtil::parent(path).value_or("/");
    if (!hasRoomForCopy(folder, original.st_size)) {
        return CompressionOutcome::skipped("there is not enough free space for a temporary copy");
    }
    const std::optional<std::string> name = temporaryName();
    if (!name) {
        return CompressionOutcome::failed("the copy could not be created: " +
                                          platform::errorMessage(EAGAIN));
    }
    TemporaryCopy copy(PathUtil::join(folder, *name));

    if (std::optional<std::string> failure =
            writeCopy(path, copy.path(), original, compressed, hooks)) {
        return CompressionOutcome::failed(
            compressed ? *failure : "the copy could not be written: " + *failure);
    }
    struct stat written {};
    if (::lstat(copy.path().c_str(), &written) != 0 || written.st_size != original.st_size) {
        return CompressionOutcome::failed("the copy has a different size");
    }
    // Where the file system's own figures cannot be had, st_blocks serves, which counts units of
    // 512 bytes: 8 of them are 4,096 bytes.
    const std::optional<std::int64_t> measuredBefore = storedBytes(path);
    const std::int64_t before =
        measuredBefore.value_or(static_cast<std::int64_t>(original.st_blocks) * 512);
    const std::optional<std::int64_t> measuredAfter = storedBytes(copy.path());
    std::int64_t after = measuredAfter.value_or(static_cast<std::int64_t>(written.st_blocks) * 512);
    std::string note;
    const int copyFlags = rawFlags(copy.path(), written).value_or(0);
    if (compressed) {
        const platform::ExtentUsage usage = extents(copy.path(), written);
        // Encoded extents are the sign that the mark had an effect. An empty file has no data to
        // encode and a failed reading proves nothing, so neither is skipped here.
        if (usage.error == 0 && usage.encodedBytes == 0 && written.st_size > 0) {
            return CompressionOutcome::skipped(
                "the system stores it as it is: it does not shrink enough");
        }
        if (!measuredAfter) {
            // The disk's own figures need administrator rights; a sample stands in.
            const std::optional<double> ratio = sampleRatio(copy.path());
            after = estimatedAllocation(ratio.value_or(1.0), written.st_size, before);
            note = "the space it frees is estimated from a sample";
        }
        // With 1,000,000 bytes before, 900,000 after still passes and 900,001 is skipped.
        if (after > before * 9 / 10) {
            return CompressionOutcome::skipped("it would shrink by less than 10%");
        }
    } else if ((copyFlags & Compression::compressedRawFlag()) != 0) {
        return CompressionOutcome::failed("the copy is still compressed");
    }
    const auto changed = [&] {
        struct stat now {};
        return ::lstat(path.c_str(), &now) != 0 || !sameStamp(now, original);
    };
    // The rename gives up the original content, so this is the last point at which a faulty copy
    // can be found.
    if (!sameContent(path, copy.path())) {
        // A file written to meanwhile differs from its copy for that reason alone.
        return changed() ? CompressionOutcome::skipped("it changed while it was being compressed")
                         : CompressionOutcome::failed(
                               "the copy does not match the original byte for byte");
    }
    reached(RewriteStep::copyChecked);

    // Owner and group before the mode, since a change of owner clears the set-id bits.
    (void)::lchown(copy.path().c_str(), original.st_uid, original.st_gid);
    // The access time dates from the first lstat, before the copying read the file. Dates are set
    // after the last write to the copy, which would otherwise move them.
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    if (::utimensat(AT_FDCWD, copy.path().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        return CompressionOutcome::failed("the copy's dates could not be set");
    }
    if (::chmod(copy.path().c_str(), original.st_mode & 07777) != 0) {
        return CompressionOutcome::failed("the copy's permissions could not be set");
    }
    // All flags come from the original except the compression bit, which stays as the copy has it.
    // If that bit were 0x4, an original with 0x80 and a copy with 0x4 would give 0x84.
    const int wanted = (originalFlags & ~Compression::compressedRawFlag()) |
                       (copyFlags & Compression::compressedRawFlag());
    if (wanted != copyFlags) {
        const FileDescriptor file(::open(copy.path().c_str(), readFlags));
        if (file) {
            Compression::writeRawFlags(file.get(), wanted);
        }
    }
    reached(RewriteStep::copyReady);

    // Looked at again after the comparison, since a write that landed behind the comparing reads
    // would otherwise be lost in the swap.
    if (changed()) {
        return CompressionOutcome::skipped("it changed while it was being compressed");
    }
    if (isOpen && isOpen(path)) {
        return CompressionOutcome::skipped("it was opened in an app meanwhile");
    }
    // A descriptor of the original still held by this very process is enough to have the lease
    // refused, so the helpers above must have closed theirs by now.
    const WriteLease lease(path, original);
    // Only a refusal stops the swap. Where leases are unavailable, the stamp and open-file checks
    // just made have to do.
    if (lease.state() == WriteLease::State::refused) {
        return CompressionOutcome::skipped("it was opened in an app meanwhile");
    }
    reached(RewriteStep::leased);
    // rename replaces the name in one step, so anyone opening the path gets either the old file or
    // the new one. The lease lasts until the function returns, past the swap and the folder's
    // flush.
    if (::rename(copy.path().c_str(), path.c_str()) != 0) {
        return CompressionOutcome::failed("could not swap in the compressed copy: " +
                                          platform::errorMessage(errno));
    }
    copy.consume();
    reached(RewriteStep::swapped);
    syncFolder(folder);
    return CompressionOutcome::done(before, after, std::move(note));
}

} // namespace orvane::InPlaceCompression
