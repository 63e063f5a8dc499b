/*
 * Looks at what stands on disk, by lstat and by a folder listing, and compares one object's status
 * with its manifest entry. The helpers share no state, and a failed look comes back as none or as
 * an empty list, so the list alone does not tell an empty folder from one that could not be
 * opened.
 */
#include "OrvaneStorage/Archive/Internal/ExtractedItems.hpp"

#include "Platform/DirectoryStream.hpp"
#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace orvane::ZrkArchive {

std::optional<struct stat> examined(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return names;
    }
    // fdopendir takes over the descriptor only when it succeeds, so the failure path below still
    // has to close it.
    const platform::DirectoryStream listing(::fdopendir(fd));
    if (!listing) {
        ::close(fd);
        return names;
    }
    while (const dirent* record = ::readdir(listing.get())) {
        const std::string name(record->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool arrivedAsListed(const struct stat& status, const Manifest::Entry& entry) {
    switch (entry.t) {
    case Manifest::Kind::file:
        return S_ISREG(status.st_mode) && status.st_size == entry.s;
    case Manifest::Kind::folder:
        return S_ISDIR(status.st_mode);
    case Manifest::Kind::link:
        return S_ISLNK(status.st_mode);
    case Manifest::Kind::other:
        return true;
    }
    return false;
}

} // namespace orvane::ZrkArchive
