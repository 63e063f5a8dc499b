/*
 * Decides what installed the application behind a desktop entry by trying flatpak, snap, package
 * and own program in that order, the first match winning. The first two are told from the entry
 * and its path, while a package is found by asking the caller's PackageOwner about the entry and
 * its program. What is left counts as an own program if it is an AppImage or lies below one of a
 * few known folders. ownProgramFolder is a later step for a caller that knows the programs of all
 * entries, and narrows a folder shared by several of them.
 */
#include "OrvaneStorage/Inventory/AppInstallationOf.hpp"

#include "Platform/AsciiCase.hpp"
#include "Platform/DesktopEntry.hpp"
#include "Platform/ResolvedPath.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

namespace orvane {

namespace {

constexpr std::string_view flatpakExports = "/exports/share/applications";

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Strictly below the folder: the slash is compared too, so /opt/foobar is not inside /opt/foo, and
// neither /opt/foo nor /opt/foo/ is inside itself. The size test comes first and keeps the index
// in range.
bool isInside(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == '/';
}

using platform::SystemFiles::entryExists;

// The ending is compared in lower case, so Tool.AppImage and tool.appimage both match; a path that
// is nothing but the ending does not.
bool endsWithAppImage(std::string_view path) {
    constexpr std::string_view suffix = ".appimage";
    if (path.size() <= suffix.size()) {
        return false;
    }
    return platform::asciiLowercased(path.substr(path.size() - suffix.size())) == suffix;
}

std::optional<AppInstallation> flatpakOf(const platform::DesktopEntry& entry,
                                         const std::string& entryPath, const std::string& home) {
    const std::string folder = folderOf(entryPath);
    std::optional<std::string> installation;
    if (folder.ends_with(flatpakExports)) {
        // The exports folder lies in the installation's root:
        // /var/lib/flatpak/exports/share/applications gives /var/lib/flatpak.
        installation = folder.substr(0, folder.size() - flatpakExports.size());
    }
    if (!installation && !entry.flatpakID) {
        return std::nullopt;
    }
    std::string id = entry.flatpakID.value_or("");
    if (id.empty()) {
        // Without an id in the entry the exported file's name serves: org.gimp.GIMP.desktop gives
        // org.gimp.GIMP, the 8 being the length of ".desktop".
        const std::string file = entryPath.substr(folder.size() + 1);
        id = file.ends_with(".desktop") ? file.substr(0, file.size() - 8) : file;
    }
    if (!installation) {
        // An entry copied out of the exports still names its flatpak: the user's own
        // installation holds it when it has it, else the system's.
        const std::string user = home + "/.local/share/flatpak";
        installation = entryExists(user + "/app/" + id) ? user : "/var/lib/flatpak";
    }
    // An installation below the home folder is the user's own, which later adds --user to the
    // removal command.
    return AppInstallation{AppInstallKind::flatpak, id, *installation + "/app/" + id,
                           isInside(*installation, home)};
}

std::optional<std::string> packageOf(const std::string& entryPath,
                                     const std::optional<std::string>& program,
                                     const PackageOwner& packages) {
    // The entry is asked about before the program, so the package that ships the entry wins over
    // one that ships only what it runs. Both are tried as named and with links resolved, because a
    // package may list either the link or its target.
    std::vector<std::string> candidates{entryPath};
    if (const auto target = platform::resolvedPath(entryPath)) {
        candidates.push_back(*target);
    }
    if (program) {
        candidates.push_back(*program);
        if (const auto target = platform::resolvedPath(*program)) {
            candidates.push_back(*target);
        }
    }
    for (const auto& candidate : candidates) {
        if (auto owner = packages(candidate)) {
            return owner;
        }
    }
    return std::nullopt;
}

// The AppImage, or the folder of the user's own programs that holds the program (JetBrains
// Toolbox keeps each IDE it installs in a folder of its apps folder).
std::optional<std::string> programLocation(const std::string& program, const std::string& home,
                                           const std::string& systemRoot) {
    // Tested before the folders, so an AppImage in a subfolder of ~/Applications is given as the
    // file itself, not as that subfolder.
    if (endsWithAppImage(program)) {
        return program;
    }
    for (const std::string& parent :
         {home + "/Applications", home + "/.local/opt",
          home + "/.local/share/JetBrains/Toolbox/apps", systemRoot + "/opt"}) {
        if (!isInside(program, parent)) {
            continue;
        }
        // Cuts after the first name below the parent: /opt/google/chrome/chrome gives /opt/google,
        // and a file directly in /opt gives itself.
        const auto next = program.find('/', parent.size() + 1);
        return next == std::string::npos ? program : program.substr(0, next);
    }
    return std::nullopt;
}

} // namespace

std::optional<AppInstallation> appInstallationOf(const platform::DesktopEntry& entry,
                                                 const std::string& entryPath,
                                                 const std::optional<std::string>& program,
                                                 const std::string& home, const PackageOwner& owner,
                                                 const std::string& systemRoot) {
    if (auto flatpak = flatpakOf(entry, entryPath, home)) {
        return flatpak;
    }
    // The name becomes one part of the path below /snap, so an empty name or one with a slash is
    // passed over and the entry goes on to the package test.
    if (entry.snapName && !entry.snapName->empty() &&
        entry.snapName->find('/') == std::string::npos) {
        return AppInstallation{AppInstallKind::snap, *entry.snapName,
                               "/snap/" + *entry.snapName + "/current", false};
    }
    if (auto package = packageOf(entryPath, program, owner)) {
        return AppInstallation{AppInstallKind::package, *package, "", false};
    }
    // A bare command name has no place on disk to judge, so only an absolute path goes further.
    if (!program || !program->starts_with('/')) {
        return std::nullopt;
    }
    // A command on the search path is often a link into the folder the program lives in
    // (/usr/bin/brave-browser-stable leads into /opt/brave.com).
    const auto location =
        programLocation(platform::resolvedPath(*program).value_or(*program), home, systemRoot);
    // A folder in /opt that a package lists is the package's, whatever file it runs.
    if (!location || owner(*location)) {
        return std::nullopt;
    }
    return AppInstallation{AppInstallKind::program, location->substr(location->rfind('/') + 1),
                           *location, false};
}

AppInstallation ownProgramFolder(AppInstallation installation, const std::string& program,
                                 const std::vector<std::string>& others) {
    // An AppImage's location is the program itself, which is not inside itself, so it is returned
    // unchanged here.
    if (installation.kind != AppInstallKind::program || !isInside(program, installation.location)) {
        return installation;
    }
    const auto holdsAnother = [&](const std::string& folder) {
        return std::any_of(others.begin(), others.end(), [&](const std::string& other) {
            // The list may hold this program too, even more than once when entries share it; equal
            // paths do not count as another program.
            return other != program && isInside(other, folder);
        });
    };
    std::string folder = installation.location;
    // Goes one folder deeper towards the program each round. With /opt/google/chrome/chrome and
    // another program /opt/google/earth/earth, /opt/google holds both and /opt/google/chrome is
    // the result.
    while (holdsAnother(folder)) {
        const auto next = program.find('/', folder.size() + 1);
        if (next == std::string::npos) {
            // Even the program's own folder holds another entry's program: one installation.
            return installation;
        }
        folder = program.substr(0, next);
    }
    installation.name = folder.substr(folder.rfind('/') + 1);
    installation.location = std::move(folder);
    return installation;
}

} // namespace orvane
