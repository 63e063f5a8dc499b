/*
 * Gathers the names of installed packages and their programs into one set of strings, so that a
 * folder's name can be tested with a single lookup. The static reader takes the dpkg status text
 * first and then each file list, and hands every text to a parser that works line by line. Both
 * parsers store through one private method, which settles letter case and hyphens, so the parsers
 * pass names on as they find them. Names are only ever added, so the order of the sources does not
 * change the result.
 */
#include "OrvaneStorage/Inventory/InstalledPackageNames.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Inventory/Internal/FolderListing.hpp"
#include "OrvaneStorage/Inventory/Internal/PackageStatusRecords.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Platform/SystemFiles.hpp"

#include <array>

namespace orvane {
namespace {

// A full system's status file is a few megabytes, its largest list a few more.
constexpr std::size_t statusCap = 256 * 1024 * 1024;
constexpr std::size_t listCap = 64 * 1024 * 1024;
constexpr std::string_view listSuffix = ".list";

// Each folder ends in "/", so "/usr/bin/" does not match "/usr/binary", and none is the start of
// another, so a line matches at most one.
constexpr std::array<std::string_view, 6> programFolders{
    "/usr/bin/", "/usr/sbin/", "/usr/games/", "/bin/", "/sbin/", "/usr/local/bin/",
};
constexpr std::string_view optFolder = "/opt/";
constexpr std::string_view libraryFolder = "/usr/lib/";

// The part of `text` before the first "/", and what follows that "/" (empty without one).
std::pair<std::string_view, std::string_view> firstComponent(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, slash), text.substr(slash + 1)};
}

} // namespace

InstalledPackageNames InstalledPackageNames::read(const std::string& statusPath,
                                                  const std::string& root) {
    InstalledPackageNames names;
    if (const auto status =
            platform::SystemFiles::read(statusPath, platform::SystemFiles::placedFile(statusCap))) {
        names.addInstalledPackages(*status);
    }
    // The root goes before the list folder only; the status path is used as given, so a caller
    // with another root must already have put it there.
    const std::string folder = root + std::string(platform::InstalledPackageFiles::listFolder);
    for (const auto& name : folderNames(folder).value_or(std::vector<std::string>{})) {
        // The size test also drops a file called just ".list", which has no package name before
        // the suffix.
        if (name.size() <= listSuffix.size() || !name.ends_with(listSuffix)) {
            continue;
        }
        if (const auto list = platform::SystemFiles::read(
                folder + "/" + name, platform::SystemFiles::placedFile(listCap))) {
            names.addPrograms(*list);
        }
    }
    return names;
}

void InstalledPackageNames::addInstalledPackages(std::string_view statusText) {
    PackageStatusRecords::forEach(statusText,
                                  [this](std::string_view package, std::string_view status) {
                                      // The blank before the word matters: "install ok installed"
                                      // matches, while "not-installed" and "half-installed" do
                                      // not.
                                      if (status.ends_with(" installed")) {
                                          add(package);
                                      }
                                  });
}

void InstalledPackageNames::addPrograms(std::string_view listText) {
    while (!listText.empty()) {
        const std::size_t end = std::min(listText.find('\n'), listText.size());
        const std::string_view line = listText.substr(0, end);
        // Without a final newline `end` is the whole size, and the clamp keeps the prefix from
        // running past the text.
        listText.remove_prefix(std::min(end + 1, listText.size()));
        for (const std::string_view folder : programFolders) {
            if (line.starts_with(folder)) {
                const auto [name, below] = firstComponent(line.substr(folder.size()));
                // "/usr/bin/vim" leaves nothing below "vim" and is kept; "/usr/bin/tools/x" leaves
                // "x" and is passed over.
                if (below.empty()) {
                    add(name);
                }
            }
        }
        if (line.starts_with(optFolder)) {
            const auto [vendor, below] = firstComponent(line.substr(optFolder.size()));
            add(vendor);
            // A line such as "/opt/google" has nothing below the first folder; the empty name is
            // then ignored by add().
            add(firstComponent(below).first);
        } else if (line.starts_with(libraryFolder)) {
            const auto [name, below] = firstComponent(line.substr(libraryFolder.size()));
            // Comparing the whole rest means that "/usr/lib/foo/foo" counts but
            // "/usr/lib/foo/foo/bar" does not, as "foo/bar" differs from "foo".
            if (below == name) {
                add(name);
            }
        }
    }
}

void InstalledPackageNames::add(std::string_view name) {
    if (name.empty()) {
        return;
    }
    std::string lower = lowercased(name);
    // Copied before `lower` is moved from. "Telegram-Desktop" is stored as "telegram-desktop" and
    // "telegramdesktop"; for a name without hyphens both are the same and the set keeps one.
    std::string joined = lower;
    std::erase(joined, '-');
    names_.insert(std::move(lower));
    names_.insert(std::move(joined));
}

} // namespace orvane
