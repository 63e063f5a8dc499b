/*
 * Reads the package manager's file lists into a table that tells which package owns a path. Each
 * accepted list goes through addList, and sortPaths runs once after the last, because the lookups
 * by path are binary searches that need sorted entries. The paths lie end to end in one text
 * buffer; an entry holds a position in it and an index into the package names. One filter chooses
 * the lists to open, another the lines to store.
 */
#include "Platform/InstalledPackageFiles.hpp"

#include "Platform/DirectoryStream.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <dirent.h>
#include <memory>

namespace orvane::platform {
namespace {

// Far above the largest list of a real package (a few MiB).
constexpr std::size_t listCap = 64 * 1024 * 1024;
constexpr std::string_view listSuffix = ".list";

// "libc6:amd64.list" names the package "libc6".
std::string packageOfList(std::string_view fileName) {
    // The caller must have checked the suffix; it is cut off here unseen.
    fileName.remove_suffix(listSuffix.size());
    return std::string(fileName.substr(0, fileName.find(':')));
}

} // namespace

InstalledPackageFiles InstalledPackageFiles::read(const std::string& root) {
    return readLists(root, [](std::string_view) { return true; }, {});
}

InstalledPackageFiles
InstalledPackageFiles::readPackages(const std::string& root,
                                    const std::vector<std::string>& packages) {
    // The architecture is already cut off here, so "libc6" accepts the lists of both "libc6:amd64"
    // and "libc6:i386".
    return readLists(root,
                     [&packages](std::string_view package) {
                         return std::find(packages.begin(), packages.end(), package) !=
                                packages.end();
                     },
                     {});
}

InstalledPackageFiles
InstalledPackageFiles::readPaths(const std::string& root,
                                 const std::set<std::string, std::less<>>& paths) {
    // No line could match, so the folder is not even opened.
    if (paths.empty()) {
        return {};
    }
    return readLists(
        root, [](std::string_view) { return true; },
        [&paths](std::string_view path) { return paths.contains(path); });
}

InstalledPackageFiles InstalledPackageFiles::readLists(const std::string& root,
                                                       const Filter& wanted, const Filter& keep) {
    InstalledPackageFiles files;
    const std::string folder = root + std::string(listFolder);
    const DirectoryStream stream(::opendir(folder.c_str()));
    if (!stream) {
        return files;
    }
    // Each list is taken in as it is read: a system's lists together are megabytes of text.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        // The length test also passes over a file called just ".list", which would leave an empty
        // package name.
        if (name.size() <= listSuffix.size() || !name.ends_with(listSuffix)) {
            continue;
        }
        // A copy, since `name` points into the directory entry, which the next readdir may
        // overwrite.
        std::string package = packageOfList(name);
        if (!wanted(package)) {
            continue;
        }
        if (const auto text = SystemFiles::read(folder + "/" + std::string(name),
                                                SystemFiles::placedFile(listCap))) {
            files.addList(std::move(package), *text, keep);
        }
    }
    files.sortPaths();
    return files;
}

InstalledPackageFiles
InstalledPackageFiles::fromLists(const std::vector<std::pair<std::string, std::string>>& lists) {
    InstalledPackageFiles files;
    for (const auto& [package, text] : lists) {
        files.addList(package, text);
    }
    files.sortPaths();
    return files;
}

void InstalledPackageFiles::addList(std::string package, std::string_view text,
                                    const Filter& keep) {
    const auto index = static_cast<std::uint32_t>(packages_.size());
    packages_.push_back(std::move(package));
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // A last line without a newline ends at the text's size, so the step past the newline is
        // capped: for "/usr" alone, 4 instead of 5.
        text.remove_prefix(std::min(end + 1, text.size()));
        // "/." stands for the root, which no package owns alone.
        if (line.starts_with('/') && line != "/." && line != "/" && (!keep || keep(line))) {
            // The offset must be taken before the append: with 10 characters stored, a path of 4
            // becomes offset 10, length 4. Offsets stay right when the buffer moves as it grows,
            // which views would not.
            entries_.push_back(Entry{static_cast<std::uint32_t>(text_.size()),
                                     static_cast<std::uint32_t>(line.size()), index});
            text_.append(line);
        }
    }
}

void InstalledPackageFiles::sortPaths() {
    // Only the entries move, not the text. A path listed by several packages keeps an entry for
    // each, the package added first in front.
    std::sort(entries_.begin(), entries_.end(), [this](const Entry& lhs, const Entry& rhs) {
        const std::string_view left = pathOf(lhs);
        const std::string_view right = pathOf(rhs);
        return left != right ? left < right : lhs.package < rhs.package;
    });
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
}

std::vector<std::string> InstalledPackageFiles::filesOf(std::string_view package) const {
    std::vector<std::string> files;
    // The entries are ordered by path, not by package, so all of them are looked through.
    for (const Entry& entry : entries_) {
        if (packages_[entry.package] == package) {
            files.emplace_back(pathOf(entry));
        }
    }
    return files;
}

std::optional<std::string> InstalledPackageFiles::ownerOf(std::string_view path) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), path,
        [this](const Entry& entry, std::string_view value) { return pathOf(entry) < value; });
    // The search stops at the first path not below the one asked for, which may be another:
    // "/usr/li" can land on "/usr/lib".
    if (found == entries_.end() || pathOf(*found) != path) {
        return std::nullopt;
    }
    return packages_[found->package];
}

std::optional<std::string> InstalledPackageFiles::firstOwnerBetween(std::string_view after,
                                                                    std::string_view before) const {
    // An entry equal to `after` is skipped. Between "/opt/a/" and "/opt/a0" lie just the paths
    // below "/opt/a", as '0' directly follows '/' in byte order.
    const auto found = std::upper_bound(
        entries_.begin(), entries_.end(), after,
        [this](std::string_view value, const Entry& entry) { return value < pathOf(entry); });
    if (found == entries_.end() || pathOf(*found) >= before) {
        return std::nullopt;
    }
    return packages_[found->package];
}

} // namespace orvane::platform
