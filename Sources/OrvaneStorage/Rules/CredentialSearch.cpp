/*
 * Looks for the first file below a folder that holds a credential, or checks a single file. The
 * constructor collects the environment files named by the user's units once, and both lookups
 * combine that set with the tests of CredentialFileName. `firstInside` walks one level of folders
 * at a time and keeps three counters against its bounds, so the cost of a huge tree stays limited.
 * When the bound on reads is used up, it goes on by name alone.
 */
#include "OrvaneStorage/Rules/CredentialSearch.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Rules/CredentialFileName.hpp"
#include "OrvaneStorage/Rules/UnitEnvironmentFiles.hpp"
#include "Platform/DirectoryStream.hpp"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace orvane {

namespace {

// The largest file read for a key or a secret.
constexpr std::int64_t smallFileBytes = 65536;

std::string child(const std::string& folder, const std::string& name) {
    // Avoids a double slash below the root: "/" and "a" give "/a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names in a folder with their types as the listing gives them (DT_UNKNOWN where the file
// system tells none), in ascending name order; nothing for a folder that cannot be listed.
std::vector<std::pair<std::string, unsigned char>> typedEntries(const std::string& folder) {
    std::vector<std::pair<std::string, unsigned char>> found;
    // The stream object owns the handle from `opendir`, so it is closed on each way out.
    const platform::DirectoryStream directory(::opendir(folder.c_str()));
    if (!directory) {
        return found;
    }
    while (const auto* entry = ::readdir(directory.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            found.emplace_back(name, entry->d_type);
        }
    }
    // Listing order depends on the file system; sorting makes the search give the same first file
    // for the same tree.
    std::sort(found.begin(), found.end());
    return found;
}

std::string_view lastName(const std::string& path) {
    // The result is a view into `path`, so it must not outlive that string.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

} // namespace

CredentialSearch::CredentialSearch(const std::string& home)
    : unitFiles_(UnitEnvironmentFiles::of(home)) {}

bool CredentialSearch::unitEnvironmentSecret(const std::string& path, std::int64_t bytes) const {
    // The set lookup comes first, so files that no unit names are not read here.
    return unitFiles_.contains(path) && CredentialFileName::fileAssignsSecrets(path, bytes);
}

bool CredentialSearch::fileHolds(const std::string& path) const {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    return CredentialFileName::holdsCredentials(path, lastName(path), status.st_size) ||
           unitEnvironmentSecret(path, status.st_size);
}

std::optional<std::string> CredentialSearch::firstInside(std::string_view folder,
                                                         Bounds bounds) const {
    const std::optional<std::string> normal = PathUtil::normalize(folder);
    if (!normal) {
        return std::nullopt;
    }
    std::vector<std::string> level{*normal};
    std::int64_t folders = 0;
    std::int64_t files = 0;
    std::int64_t reads = 0;
    while (!level.empty()) {
        std::vector<std::string> next;
        for (const std::string& current : level) {
            for (const auto& [name, type] : typedEntries(current)) {
                // Counts folders, links and other entries as well as files, before their status is
                // read. Ending here means nothing was found so far, not that the rest of the tree
                // holds nothing.
                if (++files > bounds.files) {
                    return std::nullopt;
                }
                const std::string entry = child(current, name);
                const bool named = CredentialFileName::isCredentialName(name);
                // Once no more contents are read, only a folder or a telling name needs the
                // entry's status.
                if (reads >= bounds.reads && !named && type != DT_DIR && type != DT_UNKNOWN) {
                    continue;
                }
                // Since `lstat` does not follow links, a link to a folder is neither a folder nor
                // a regular file below and is skipped, which also rules out loops through links.
                struct stat status {};
                if (::lstat(entry.c_str(), &status) != 0) {
                    continue;
                }
                if (S_ISDIR(status.st_mode)) {
                    // The starting folder takes one place in the bound: with `folders` = 3, two
                    // subfolders are queued and meeting a third ends the search.
                    if (++folders >= bounds.folders) {
                        return std::nullopt;
                    }
                    next.push_back(entry);
                    continue;
                }
                if (!S_ISREG(status.st_mode) || (!named && status.st_size > smallFileBytes)) {
                    continue; // nothing that can be read, or too large and its name says nothing
                }
                if (reads < bounds.reads) {
                    // One unit is spent per file tested, even if its name alone settles the
                    // answer.
                    ++reads;
                    if (CredentialFileName::holdsCredentials(entry, name, status.st_size) ||
                        unitEnvironmentSecret(entry, status.st_size)) {
                        return entry;
                    }
                } else if (const std::string lower = lowercased(name);
                           named && !lower.ends_with(".pem") && !lower.ends_with(".key")) {
                    // Without a read, "*.pem" and "*.key" files cannot be told from public
                    // certificates, so they are left out here; the other telling names still
                    // count.
                    return entry;
                }
            }
        }
        // The next level starts after the current one is finished, so a shallower file is found
        // before a deeper one.
        level = std::move(next);
    }
    return std::nullopt;
}

} // namespace orvane
