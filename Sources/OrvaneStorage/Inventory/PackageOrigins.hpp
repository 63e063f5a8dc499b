#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvane {

// The repository an installed package came from: the one whose package list carries the
// package at the version dpkg installed, named as its release file names itself ("Label",
// else "Origin", else the list's host), and whether that release file is signed (an
// "InRelease" with its signature inline, or a "Release" beside its "Release.gpg"). APT checks
// those signatures against its keys when it fetches the lists, and keeps no list whose
// signature failed; a package that no list carries at its version was installed from a file.
//
// A list carries only each package's newest version, so once a repository has a newer one
// than dpkg installed, no list carries the installed one any more: the repository that now
// carries the package at a newer version is its origin then, with `updateWaiting`. One that
// carries only older versions than the installed one is no origin (a package built or
// fetched elsewhere).
struct PackageOrigin {
    std::string label;
    bool signedRelease = false;
    bool updateWaiting = false;

    friend bool operator==(const PackageOrigin&, const PackageOrigin&) = default;
};

// The origins of a few packages, read once for all of them from dpkg's status file and APT's
// lists below a system root. A plain value; what cannot be read names no origin.
class PackageOrigins {
public:
    // Where dpkg and APT keep what this reads, below a system root.
    static constexpr std::string_view statusFile = "/var/lib/dpkg/status";
    static constexpr std::string_view listFolder = "/var/lib/apt/lists";

    // The origins of `packages` below `root` ("" for the running system), each list read a
    // piece at a time. A list kept compressed is read through APT's own helper ("apt-helper
    // cat-file") of the running system. A repository that carries the installed version
    // comes before one with an update waiting; among equals, a signed one, in the lists'
    // name order.
    static PackageOrigins read(const std::string& root, const std::set<std::string>& packages);

    std::optional<PackageOrigin> of(std::string_view package) const;

private:
    std::map<std::string, PackageOrigin, std::less<>> origins_;
};

} // namespace orvane
