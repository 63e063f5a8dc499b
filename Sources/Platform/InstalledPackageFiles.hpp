#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::platform {

// The paths that the installed packages own, as the package manager's file lists name them
// (root + "/var/lib/dpkg/info/<package>[:<arch>].list", one absolute path a line). Read once
// and then only asked; a system without the lists owns nothing.
//
// Invariant: the paths are kept in byte order, each with the package that lists it. A full
// system lists some 150,000 paths: their characters share one buffer, so that holding them
// costs the text once and a few allocations rather than one per path.
class InstalledPackageFiles {
public:
    // Where the lists lie below a system root.
    static constexpr std::string_view listFolder = "/var/lib/dpkg/info";

    // Every list below `root` ("" for the running system). A list that is not a regular file
    // of a sane size is skipped.
    static InstalledPackageFiles read(const std::string& root);
    // Only the lists of `packages` below `root` (a package's list may carry its architecture
    // in its name): what asking about a few packages needs, without holding every package's
    // paths.
    static InstalledPackageFiles readPackages(const std::string& root,
                                              const std::vector<std::string>& packages);
    // Of every list below `root`, only the paths among `paths`, each list read and let go in
    // turn: who owns a few paths is known without holding every package's paths.
    static InstalledPackageFiles readPaths(const std::string& root,
                                           const std::set<std::string, std::less<>>& paths);
    // The lists given as pairs of package name and list text.
    static InstalledPackageFiles
    fromLists(const std::vector<std::pair<std::string, std::string>>& lists);

    // The package that lists exactly `path`.
    std::optional<std::string> ownerOf(std::string_view path) const;
    // The package of the first listed path after `after` and before `before` in byte order.
    std::optional<std::string> firstOwnerBetween(std::string_view after,
                                                 std::string_view before) const;

    // Every path that `package` lists, in byte order.
    std::vector<std::string> filesOf(std::string_view package) const;

    bool empty() const { return entries_.empty(); }

private:
    // One listed path: where its characters lie in `text_`, and its package.
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t package;
    };

    std::string_view pathOf(const Entry& entry) const {
        return std::string_view(text_).substr(entry.offset, entry.length);
    }
    using Filter = std::function<bool(std::string_view)>;

    // The paths that `keep` keeps of the lists below `root` whose package is `wanted`.
    static InstalledPackageFiles readLists(const std::string& root, const Filter& wanted,
                                           const Filter& keep);
    // Adds the paths of one list that `keep` keeps; the paths are sorted once all lists are
    // in.
    void addList(std::string package, std::string_view text, const Filter& keep = {});
    void sortPaths();

    std::string text_;
    std::vector<Entry> entries_;
    std::vector<std::string> packages_;
};

} // namespace orvane::platform
