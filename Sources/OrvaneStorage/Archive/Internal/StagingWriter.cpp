#include "OrvaneStorage/Archive/Internal/StagingWriter.hpp"

#include "OrvaneStorage/Archive/Internal/BeneathOpen.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"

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

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), what + " “" + path + "”");
}

std::string leafOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Applies the "user." attributes of an encoded list (records of a 32-bit little-endian size,
// the name and a zero byte, then the value); anything else in it is left out.
void restoreAttributes(int fd, const std::vector<std::uint8_t>& list) {
    std::size_t at = 0;
    while (list.size() - at >= 4) {
        std::uint32_t size = 0;
        for (int index = 3; index >= 0; --index) {
            size = (size << 8) | list[at + static_cast<std::size_t>(index)];
        }
        if (size < 5 || size > list.size() - at) {
            return;
        }
        const char* record = reinterpret_cast<const char*>(list.data() + at + 4);
        const std::size_t length = size - 4;
        const std::string name(record, ::strnlen(record, length));
        if (name.size() < length && name.starts_with("user.")) {
            const std::size_t valueSize = length - name.size() - 1;
            ::fsetxattr(fd, name.c_str(), record + name.size() + 1, valueSize, 0);
        }
        at += size;
    }
}

timespec modifiedTime(const std::optional<std::pair<std::int64_t, std::uint32_t>>& modified) {
    if (!modified || modified->second >= 1'000'000'000U) {
        return timespec{0, UTIME_OMIT};
    }
    return timespec{static_cast<time_t>(modified->first), static_cast<long>(modified->second)};
}

} // namespace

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

void StagingWriter::writeHeader(const ArchiveHeader& header) {
    finishEntry();
    Entry entry;
    entry.path = string(header, "PAT").value_or("");
    entry.type = uint(header, "TYP").value_or(0);
    entry.mode = static_cast<mode_t>(uint(header, "MOD").value_or(0644) & 0777);
    if (const FieldValue* time = header.field(FieldKeys::MTM)) {
        if (const auto* value = std::get_if<FieldTime>(time)) {
            entry.modified = std::make_pair(value->seconds, value->nanoseconds);
        }
    }
    const std::string leaf = leafOf(entry.path);
    switch (static_cast<EntryType>(entry.type)) {
    case EntryType::regularFile:
        entry.file = openBeneath(staging_, entry.path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (!entry.file) {
            fail("cannot create", entry.path);
        }
        break;
    case EntryType::directory:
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
        // Sockets and devices are never made from an archive.
        break;
    }
    current_ = std::move(entry);
}

void StagingWriter::writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) {
    if (!current_) {
        return;
    }
    if (key == FieldKeys::XAT) {
        current_->attributes.insert(current_->attributes.end(), bytes.begin(), bytes.end());
        return;
    }
    if (key != FieldKeys::DAT || !current_->file) {
        return;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(current_->file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", current_->path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void StagingWriter::finishEntry() {
    if (!current_) {
        return;
    }
    Entry entry = std::move(*current_);
    current_.reset();
    const timespec times[2] = {{0, UTIME_OMIT}, modifiedTime(entry.modified)};
    const std::string leaf = leafOf(entry.path);
    switch (static_cast<EntryType>(entry.type)) {
    case EntryType::regularFile:
        ::fchmod(entry.file.get(), entry.mode);
        restoreAttributes(entry.file.get(), entry.attributes);
        if (::fsync(entry.file.get()) != 0) {
            fail("cannot write", entry.path);
        }
        ::futimens(entry.file.get(), times);
        break;
    case EntryType::directory:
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
    // Deepest first, so that a folder's own mode cannot keep its contents from being synced.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        const FileDescriptor fd = openBeneath(staging_, folder->first, O_RDONLY | O_DIRECTORY);
        if (!fd || ::fsync(fd.get()) != 0) {
            fail("cannot write", folder->first);
        }
        ::fchmod(fd.get(), folder->second);
    }
    if (::fsync(staging_) != 0) {
        fail("cannot write", ".");
    }
}

void StagingWriter::cancel() {
    current_.reset();
}

} // namespace orvane::ZrkArchive
