#include "Platform/InstalledPackageFiles.hpp"

#include "Platform/BoundedFileRead.hpp"

#include <algorithm>
#include <dirent.h>
#include <memory>

namespace orvane::platform {
namespace {

// Far above the largest list of a real package (a few MiB).
constexpr std::size_t listCap = 64 * 1024 * 1024;
constexpr std::string_view listSuffix = ".list";

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// "libc6:amd64.list" names the package "libc6".
std::string packageOfList(std::string_view fileName) {
    fileName.remove_suffix(listSuffix.size());
    return std::string(fileName.substr(0, fileName.find(':')));
}

bool byPath(const std::pair<std::string, std::uint32_t>& entry, std::string_view path) {
    return entry.first < path;
}

} // namespace

InstalledPackageFiles InstalledPackageFiles::read(const std::string& root) {
    std::vector<std::pair<std::string, std::string>> lists;
    const std::string folder = root + std::string(listFolder);
    const std::unique_ptr<DIR, DirectoryCloser> stream(::opendir(folder.c_str()));
    if (!stream) {
        return {};
    }
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() <= listSuffix.size() || !name.ends_with(listSuffix)) {
            continue;
        }
        if (auto text = readBoundedRegularFile(folder + "/" + std::string(name), listCap)) {
            lists.emplace_back(packageOfList(name), std::move(*text));
        }
    }
    return fromLists(lists);
}

InstalledPackageFiles
InstalledPackageFiles::fromLists(const std::vector<std::pair<std::string, std::string>>& lists) {
    InstalledPackageFiles files;
    for (const auto& [package, text] : lists) {
        const auto index = static_cast<std::uint32_t>(files.packages_.size());
        files.packages_.push_back(package);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string_view line(text.data() + start, end - start);
            // "/." stands for the root, which no package owns alone.
            if (line.starts_with('/') && line != "/." && line != "/") {
                files.paths_.emplace_back(std::string(line), index);
            }
            start = end + 1;
        }
    }
    std::sort(files.paths_.begin(), files.paths_.end());
    return files;
}

std::vector<std::string> InstalledPackageFiles::filesOf(std::string_view package) const {
    std::vector<std::string> files;
    for (const auto& [path, index] : paths_) {
        if (packages_[index] == package) {
            files.push_back(path);
        }
    }
    return files;
}

std::optional<std::string> InstalledPackageFiles::ownerOf(std::string_view path) const {
    const auto found = std::lower_bound(paths_.begin(), paths_.end(), path, byPath);
    if (found == paths_.end() || found->first != path) {
        return std::nullopt;
    }
    return packages_[found->second];
}

std::optional<std::string> InstalledPackageFiles::firstOwnerBetween(std::string_view after,
                                                                    std::string_view before) const {
    auto found = std::upper_bound(
        paths_.begin(), paths_.end(), after,
        [](std::string_view value, const auto& entry) { return value < entry.first; });
    if (found == paths_.end() || found->first >= before) {
        return std::nullopt;
    }
    return packages_[found->second];
}

} // namespace orvane::platform
