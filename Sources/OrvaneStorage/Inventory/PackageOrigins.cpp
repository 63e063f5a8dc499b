/*
 * Finds which repository each asked package came from by joining two sources: the installed
 * versions in dpkg's status file, and the package lists that APT keeps. The status file has to be
 * read first, because every list record is judged against the installed version. Each list is
 * paired with its release file, which supplies the label and the signed flag, and its records are
 * then streamed past the installed packages. When several lists qualify for a package, `better`
 * decides which one stays.
 */
#include "OrvaneStorage/Inventory/PackageOrigins.hpp"

#include "OrvaneStorage/Inventory/Internal/PackageListStream.hpp"
#include "OrvaneStorage/Inventory/Internal/PackageStatusRecords.hpp"
#include "OrvaneStorage/Inventory/Internal/PackageVersion.hpp"
#include "Platform/SystemFiles.hpp"

#include <array>
#include <vector>

namespace orvane {
namespace {

namespace Records = PackageStatusRecords;

// A full system's status file is a few megabytes.
constexpr std::size_t statusCap = 256 * 1024 * 1024;
constexpr std::size_t releaseCap = 16 * 1024 * 1024;

constexpr std::string_view listName = "_Packages";
constexpr std::array<std::string_view, 5> compressions{".lz4", ".gz", ".xz", ".zst", ".bz2"};

struct Release {
    std::string label;
    bool isSigned = false;
};

// The compression a list's file name ends with: "" for a plain list; absent for a file that
// is no package list.
std::optional<std::string_view> listCompression(std::string_view name) {
    if (name.ends_with(listName)) {
        return std::string_view();
    }
    for (const std::string_view suffix : compressions) {
        // The length test keeps the subtraction from wrapping below zero for short names. For
        // "x_Packages.xz" the last 3 characters are dropped and "x_Packages" is tested.
        if (name.size() > suffix.size() &&
            name.substr(0, name.size() - suffix.size()).ends_with(listName)) {
            return suffix;
        }
    }
    return std::nullopt;
}

// The header of a release file: its clear-signed head dropped, up to the first empty line.
Release releaseOf(const std::string& text, bool detachedSignature) {
    constexpr std::string_view signedHead = "-----BEGIN PGP SIGNED MESSAGE-----";
    std::string_view rest = text;
    Release release;
    if (rest.starts_with(signedHead)) {
        // Only the presence of a signature block is tested here; checking signatures is APT's
        // part.
        release.isSigned = text.find("\n-----BEGIN PGP SIGNATURE-----") != std::string::npos;
        // The armour's own header lines end at the first empty line.
        const auto body = rest.find("\n\n");
        // The 2 steps over both line breaks. With no empty line there is no body, so the loop
        // below finds no field and the label stays empty.
        rest = body == std::string_view::npos ? std::string_view() : rest.substr(body + 2);
    } else {
        release.isSigned = detachedSignature;
    }
    // Kept apart until the loop ends, so "Label" wins even when "Origin" comes first. It is a view
    // into `text`, which outlives it.
    std::string_view origin;
    for (const std::string_view line : platform::SystemFiles::lines(rest)) {
        // A file with CRLF line ends shows its empty line as a lone "\r".
        if (line.empty() || line == "\r") {
            break;
        }
        if (const auto label = Records::field(line, "Label"); !label.empty()) {
            release.label = label;
        } else if (const auto named = Records::field(line, "Origin"); !named.empty()) {
            origin = named;
        }
    }
    if (release.label.empty()) {
        release.label = origin;
    }
    return release;
}

// The release file of the list named `list`: the longest prefix of the name, ending at a "_",
// beside which an "InRelease" or a "Release" lies ("host_debian_dists_bookworm_main_binary-
// amd64_Packages" belongs to "host_debian_dists_bookworm_InRelease").
std::optional<Release> releaseFor(const std::string& folder, std::string_view list) {
    // Shortens the name one "_" at a time from the right: "h_dists_s_main_Packages" tries
    // "h_dists_s_main_", then "h_dists_s_", and so on. The test `cut > 0` also keeps `cut - 1`
    // from wrapping round.
    for (auto cut = list.rfind('_'); cut != std::string_view::npos && cut > 0;
         cut = list.rfind('_', cut - 1)) {
        const std::string prefix = folder + "/" + std::string(list.substr(0, cut + 1));
        if (const auto clearSigned = platform::SystemFiles::read(
                prefix + "InRelease", platform::SystemFiles::placedFile(releaseCap))) {
            return releaseOf(*clearSigned, false);
        }
        if (const auto plain = platform::SystemFiles::read(
                prefix + "Release", platform::SystemFiles::placedFile(releaseCap))) {
            Release release =
                releaseOf(*plain, platform::SystemFiles::exists(prefix + "Release.gpg"));
            if (release.label.empty()) {
                // The part before the first "_" is the host: "host_debian_dists_..." gives "host".
                release.label = list.substr(0, list.find('_'));
            }
            return release;
        }
    }
    return std::nullopt;
}

// Whether `candidate` is a better origin than `known`: the installed version before an
// update, then a signed release before an unsigned one.
bool better(const PackageOrigin& candidate, const PackageOrigin& known) {
    // An installed version wins even when unsigned: signatures are compared only between
    // candidates with the same `updateWaiting`.
    if (candidate.updateWaiting != known.updateWaiting) {
        return !candidate.updateWaiting;
    }
    return candidate.signedRelease && !known.signedRelease;
}

} // namespace

PackageOrigins PackageOrigins::read(const std::string& root,
                                    const std::set<std::string>& packages) {
    PackageOrigins origins;
    if (packages.empty()) {
        return origins;
    }
    std::map<std::string, std::string, std::less<>> installed;
    if (const auto status = platform::SystemFiles::read(
            root + std::string(statusFile), platform::SystemFiles::placedFile(statusCap))) {
        Records::forEachRecord(*status, [&](const Records::Record& record) {
            // The leading space matters: "install ok installed" matches, while a status ending in
            // "not-installed" does not.
            if (record.status.ends_with(" installed") &&
                packages.contains(std::string(record.package))) {
                // Copies both texts, so the map does not depend on the record. `emplace` keeps the
                // first version if a package name turns up again.
                installed.emplace(record.package, record.version);
            }
        });
    }
    // With none of the packages installed there is nothing to compare, so no list is opened.
    if (installed.empty()) {
        return origins;
    }
    const std::string folder = root + std::string(listFolder);
    for (const std::string& name : platform::SystemFiles::entries(folder)) {
        const auto compression = listCompression(name);
        if (!compression) {
            continue;
        }
        // Looked up before the list is streamed, so a list without a release file is skipped
        // unread.
        const auto release = releaseFor(folder, name);
        if (!release) {
            continue;
        }
        PackageListStream::forEachRecord(
            folder + "/" + name, *compression, [&](const Records::Record& record) {
                const auto version = installed.find(record.package);
                if (version == installed.end()) {
                    return;
                }
                // With 1.2 installed, a list carrying 1.1 gives a negative order and is no origin;
                // 1.2 gives zero and is the exact match; 1.3 gives a positive order and sets
                // `updateWaiting`.
                const int order = PackageVersion::compare(record.version, version->second);
                if (order < 0) {
                    return;
                }
                const PackageOrigin origin{release->label, release->isSigned, order > 0};
                const auto known = origins.origins_.find(record.package);
                if (known == origins.origins_.end()) {
                    // `better` is false for equals, so the first origin found stays and the order
                    // of the folder's entries breaks ties.
                    origins.origins_.emplace(record.package, origin);
                } else if (better(origin, known->second)) {
                    known->second = origin;
                }
            });
    }
    return origins;
}

std::optional<PackageOrigin> PackageOrigins::of(std::string_view package) const {
    // `std::less<>` lets the map be searched with a view, without building a string.
    const auto found = origins_.find(package);
    return found == origins_.end() ? std::nullopt : std::optional(found->second);
}

} // namespace orvane
