#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"

#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace orvane::ZrkArchive {

namespace {

using platform::FileDescriptor;

// The register opened and locked for one change; an empty descriptor when it cannot be.
FileDescriptor lockedRegister(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd && ::flock(fd.get(), LOCK_EX) != 0) {
        fd.reset();
    }
    return fd;
}

std::vector<std::string> folders(int fd) {
    std::string text;
    char buffer[4096];
    for (std::uint64_t at = 0;;) {
        const ssize_t count = platform::FullIO::readAt(fd, buffer, sizeof buffer, at);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        at += static_cast<std::uint64_t>(count);
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start && text[start] == '/') {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

ArchiveWorkRegister::ArchiveWorkRegister(const std::filesystem::path& dataFolder)
    : file_(dataFolder / "archive-work") {}

void ArchiveWorkRegister::note(const std::string& folder) const noexcept {
    // A name with a line break cannot be a line; such a folder is cleared by its next run.
    if (folder.empty() || folder.front() != '/' || folder.find('\n') != std::string::npos) {
        return;
    }
    try {
        const FileDescriptor fd = lockedRegister(file_);
        if (!fd) {
            return;
        }
        const auto noted = folders(fd.get());
        if (std::find(noted.begin(), noted.end(), folder) != noted.end()) {
            return;
        }
        const off_t end = ::lseek(fd.get(), 0, SEEK_END);
        if (end >= 0) {
            const std::string line = folder + "\n";
            platform::FullIO::writeAt(fd.get(), line.data(), line.size(),
                                      static_cast<std::uint64_t>(end));
        }
    } catch (...) {
    }
}

AbandonedWork ArchiveWorkRegister::sweep() const noexcept {
    AbandonedWork removed;
    try {
        std::error_code missing;
        if (!std::filesystem::exists(file_, missing)) {
            return removed;
        }
        const FileDescriptor fd = lockedRegister(file_);
        if (!fd) {
            return removed;
        }
        std::string kept;
        for (const auto& folder : folders(fd.get())) {
            removed += removeAbandonedWork(folder);
            // A run still working there keeps its note.
            if (holdsWork(folder)) {
                kept += folder + "\n";
            }
        }
        if (!platform::FullIO::writeAt(fd.get(), kept.data(), kept.size(), 0) ||
            ::ftruncate(fd.get(), static_cast<off_t>(kept.size())) != 0) {
            return removed; // a note too many only costs the next sweep a look
        }
        return removed;
    } catch (...) {
        return removed;
    }
}

} // namespace orvane::ZrkArchive
