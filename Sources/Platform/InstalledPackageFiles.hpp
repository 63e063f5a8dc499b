#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::platform {

// The paths that the installed packages own, as the package manager's file lists name them
// (root + "/var/lib/dpkg/info/<package>[:<arch>].list", one absolute path a line). Read once
// and then only asked; a system without the lists owns nothing.
//
// Invariant: the paths are kept in byte order, each with the package that lists it.
class InstalledPackageFiles {
public:
    // Where the lists lie below a system root.
    static constexpr std::string_view listFolder = "/var/lib/dpkg/info";

    // Every list below `root` ("" for the running system). A list that is not a regular file
    // of a sane size is skipped.
    static InstalledPackageFiles read(const std::string& root);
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

    bool empty() const { return paths_.empty(); }

private:
    std::vector<std::pair<std::string, std::uint32_t>> paths_;
    std::vector<std::string> packages_;
};

} // namespace orvane::platform
