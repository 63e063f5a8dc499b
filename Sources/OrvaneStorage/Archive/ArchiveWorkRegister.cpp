#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"

#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "Platform/DataFile.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileKey.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::ZrkArchive {

namespace {

using platform::FileDescriptor;

// The register opened and locked for one change; an empty descriptor when it cannot be.
FileDescriptor lockedRegister(const std::filesystem::path& file) {
    FileDescriptor fd = platform::openDataFile(file.string(), O_RDWR | O_CREAT, 0600).descriptor;
    if (fd && ::flock(fd.get(), LOCK_EX) != 0) {
        fd.reset();
    }
    return fd;
}

// A noted folder, with the identity it had when it was noted; none for a note of an earlier
// version, which kept only the path.
struct Note {
    std::string folder;
    std::optional<platform::FileKey> identity;
};

std::string text(int fd) {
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
    return text;
}

std::optional<platform::FileKey> identityLine(const std::string& line) {
    long long device = 0;
    unsigned long long inode = 0;
    char end = 0;
    if (std::sscanf(line.c_str(), "@%lld %llu%c", &device, &inode, &end) != 2) {
        return std::nullopt;
    }
    return platform::FileKey{static_cast<std::int64_t>(device), static_cast<std::uint64_t>(inode)};
}

std::vector<Note> notes(int fd) {
    const std::string all = text(fd);
    std::vector<Note> found;
    std::optional<platform::FileKey> identity;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const std::string line = all.substr(start, end - start);
        if (!line.empty() && line.front() == '/') {
            found.push_back({line, identity});
            identity.reset();
        } else {
            identity = identityLine(line);
        }
        start = end + 1;
    }
    return found;
}

std::string lines(const Note& note) {
    std::string text;
    if (note.identity) {
        text = "@" + std::to_string(note.identity->dev) + " " +
               std::to_string(note.identity->inode) + "\n";
    }
    return text + note.folder + "\n";
}

std::optional<platform::FileKey> identityOf(const std::string& folder, int& error) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        error = errno;
        return std::nullopt;
    }
    return platform::FileKey::of(status);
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
        int error = 0;
        const Note noted{folder, identityOf(folder, error)};
        auto all = notes(fd.get());
        const auto same = std::find_if(all.begin(), all.end(),
                                       [&](const Note& note) { return note.folder == folder; });
        if (same != all.end()) {
            if (same->identity == noted.identity) {
                return;
            }
            all.erase(same);
        }
        all.push_back(noted);
        std::string kept;
        for (const auto& note : all) {
            kept += lines(note);
        }
        if (platform::FullIO::writeAt(fd.get(), kept.data(), kept.size(), 0)) {
            ::ftruncate(fd.get(), static_cast<off_t>(kept.size()));
        }
    } catch (...) {
    }
}

AbandonedWork ArchiveWorkRegister::prepare(const std::string& folder) const noexcept {
    note(folder);
    return removeAbandonedWork(folder);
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
        for (const auto& note : notes(fd.get())) {
            int error = 0;
            const auto now = identityOf(note.folder, error);
            if (!now) {
                // A volume that stopped answering or was taken away keeps what is on it; only
                // a folder of an earlier note that is gone is forgotten.
                if (note.identity || error != ENOENT) {
                    kept += lines(note);
                }
                continue;
            }
            const AbandonedWork there = removeAbandonedWork(note.folder);
            removed += there;
            // A run still working there keeps its note, and so does a folder that is not the
            // one noted and held nothing: the place where a volume was mounted.
            if (holdsWork(note.folder)) {
                kept += lines({note.folder, now});
            } else if (note.identity && *now != *note.identity && !there.changedAnything()) {
                kept += lines(note);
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
