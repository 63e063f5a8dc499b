/*
 * Keeps a small file beside each stored item that tells its original path, size and title. write()
 * builds it under a temporary name and renames it, so a reader finds a whole note or none; read()
 * accepts only a regular file of bounded size whose fields all parse. Both derive the file name
 * from the stored name, which also lets removeOrphans() find the item a note belongs to.
 */
#include "OrvaneStorage/Quarantine/OriginNote.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/SystemFiles.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// A note is a few hundred bytes; anything much larger is not one.
constexpr std::size_t longestNote = 64 * 1024;
constexpr std::string_view writingPrefix = ".kestrin-origin-writing-";

} // namespace

std::string OriginNote::nameFor(std::string_view storedName) {
    return std::string(prefix) + std::string(storedName);
}

bool OriginNote::isNote(std::string_view entryName) {
    return entryName.starts_with(prefix) || entryName.starts_with(writingPrefix);
}

bool OriginNote::write(int batchFD, std::string_view storedName) const {
    const std::string name = nameFor(storedName);
    const std::string writing = std::string(writingPrefix) + std::string(storedName);
    ::unlinkat(batchFD, writing.c_str(), 0);
    // A leftover of an interrupted write was unlinked above, so O_EXCL succeeds in the normal case
    // and guarantees a new file; an entry that appears in between makes the write fail.
    platform::FileDescriptor file(::openat(
        batchFD, writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        return false;
    }
    // Zero bytes separate the fields because a path cannot contain one: "/a/b", 4096 and "Logs"
    // become "/a/b", zero, "4096", zero, "Logs".
    std::string content = originalPath;
    content += '\0';
    content += std::to_string(allocatedSize);
    content += '\0';
    content += title;
    if (!platform::FullIO::write(file.get(), content) || ::fsync(file.get()) != 0 ||
        ::renameat(batchFD, writing.c_str(), batchFD, name.c_str()) != 0) {
        // The unlink may overwrite errno, which QuarantineMove::writeTheOrigin() reads for its
        // message.
        const int error = errno;
        ::unlinkat(batchFD, writing.c_str(), 0);
        errno = error;
        return false;
    }
    // The file was synced before its rename; syncing the folder makes the note's final name
    // durable too, before the item is moved.
    return ::fsync(batchFD) == 0;
}

std::optional<OriginNote> OriginNote::read(int batchFD, std::string_view storedName) {
    const std::string name = nameFor(storedName);
    // O_NONBLOCK keeps a FIFO under this name from blocking the open; the check for a regular file
    // then turns it down.
    platform::FileDescriptor file(
        ::openat(batchFD, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > longestNote) {
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    if (platform::FullIO::read(file.get(), content.data(), content.size()) !=
        static_cast<ssize_t>(content.size())) {
        return std::nullopt;
    }
    const std::size_t first = content.find('\0');
    // A missing first separator carries over to second, so one test below covers both. That test
    // comes first and also keeps front() from being called on empty content.
    const std::size_t second = first == std::string::npos ? first : content.find('\0', first + 1);
    if (second == std::string::npos || first == 0 || content.front() != '/') {
        return std::nullopt;
    }
    OriginNote note;
    note.originalPath = content.substr(0, first);
    const char* digits = content.data() + first + 1;
    const auto [end, error] = std::from_chars(digits, content.data() + second, note.allocatedSize);
    // The number must fill its whole field: "4096x" stops early and an empty field is an error, so
    // neither gives a note.
    if (error != std::errc() || end != content.data() + second) {
        return std::nullopt;
    }
    note.title = content.substr(second + 1);
    return note;
}

void OriginNote::remove(int batchFD, std::string_view storedName) noexcept {
    try {
        ::unlinkat(batchFD, nameFor(storedName).c_str(), 0);
    } catch (...) {
        // Only the name's allocation can throw; a note left over harms nothing.
    }
}

// Deletes every temporary note it meets, so it must not run beside a write() in the same folder.
void OriginNote::removeOrphans(int batchFD) noexcept {
    try {
        for (const std::string& name :
             platform::SystemFiles::entries(batchFD).value_or(std::vector<std::string>())) {
            if (name.starts_with(writingPrefix)) {
                ::unlinkat(batchFD, name.c_str(), 0);
                continue;
            }
            if (!name.starts_with(prefix)) {
                continue;
            }
            const std::string storedName = name.substr(prefix.size());
            struct stat status {};
            // Only ENOENT proves the item gone; after another error the note stays. Links are not
            // followed, so a stored link with a missing target still counts as present.
            if (::fstatat(batchFD, storedName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT) {
                ::unlinkat(batchFD, name.c_str(), 0);
            }
        }
    } catch (...) {
        // Only the names' allocations can throw; the notes then wait for the next recovery.
    }
}

} // namespace orvane
