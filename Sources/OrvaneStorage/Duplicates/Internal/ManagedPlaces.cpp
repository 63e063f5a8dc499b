/*
 * Decides whether a path lies where the system's own tools manage the files, by comparing strings
 * and looking up package lists. The running system's trash, flatpak and snap folders are gathered
 * first, then the constructor turns them into prefixes and prepares the package test. A query
 * tries those prefixes first and turns to package ownership only when none matches. The full
 * package lists are loaded by the first query that needs them and kept for later ones.
 */
#include "OrvaneStorage/Duplicates/Internal/ManagedPlaces.hpp"

#include "Platform/MountTable.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace orvane::duplicates_detail {

namespace {

// The closing slash makes a prefix test stop at a whole name: "/snap/" matches "/snap/a" but not
// "/snapshots/a". The folder's own path, without the slash, does not match either.
std::string asFolder(std::string_view path) {
    std::string folder(path);
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    return folder;
}

// The `Path=` of every installation that flatpak's configuration folder adds.
std::vector<std::string> configuredFlatpakInstallations() {
    // A folder that cannot be opened yields no entries, and a file that cannot be read yields no
    // lines, so either simply adds nothing.
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/etc/flatpak/installations.d", error)) {
        if (entry.path().extension() != ".conf") {
            continue;
        }
        const std::optional<std::string> text = platform::SystemFiles::read(entry.path().string());
        std::istringstream lines(text.value_or(""));
        for (std::string line; std::getline(lines, line);) {
            constexpr std::string_view key = "Path=";
            // Only an absolute value written directly after the key counts: "Path=/srv/apps" gives
            // "/srv/apps", while "Path=apps" and an indented line are passed over.
            if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '/') {
                paths.push_back(line.substr(key.size()));
            }
        }
    }
    return paths;
}

} // namespace

// Folders are listed without checking that they exist, since an absent one matches no path met on
// disk.
ManagedPlaces ManagedPlaces::ofThisSystem() {
    const platform::PlaceMap places = platform::PlaceMap::forRunningUser();
    const std::string& home = places.home();
    std::vector<std::string> folders = places.linuxPlaces(home + "/.Trash");
    const std::string uid = std::to_string(::getuid());
    const std::optional<std::string> mountinfo =
        platform::SystemFiles::read(platform::MountTable::path);
    for (const std::string& volume : platform::MountTable::mountPoints(mountinfo.value_or(""))) {
        // The root's own slash is dropped, or its trash would become "//.Trash-1000", a prefix
        // that "/.Trash-1000/a" does not start with.
        const std::string top = volume == "/" ? "" : volume;
        folders.push_back(top + "/.Trash-" + uid);
        folders.push_back(top + "/.Trash/" + uid);
    }
    // Where flatpak itself looks: its variables, else its system folder and the user's.
    const auto variable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An unset, empty or relative value counts as no value, so the default applies.
        return value != nullptr && value[0] == '/' ? std::optional<std::string>(value)
                                                   : std::nullopt;
    };
    folders.push_back(variable("FLATPAK_SYSTEM_DIR").value_or("/var/lib/flatpak"));
    if (const std::optional<std::string> user = variable("FLATPAK_USER_DIR")) {
        folders.push_back(*user);
    } else {
        // These stand in only when the variable gives no folder; they are not added to it.
        const std::vector<std::string>& managed = places.packageManagerFolders();
        folders.insert(folders.end(), managed.begin(), managed.end());
    }
    for (std::string& installation : configuredFlatpakInstallations()) {
        folders.push_back(std::move(installation));
    }
    folders.emplace_back("/snap");
    folders.emplace_back("/var/lib/snapd");
    folders.push_back(home + "/snap");
    return ManagedPlaces(folders, home, "");
}

ManagedPlaces::ManagedPlaces(const std::vector<std::string>& folders, std::string_view home,
                             std::string packageRoot)
    : home_(asFolder(home)), packageRoot_(std::move(packageRoot)) {
    // From here on only the member `packageRoot_` holds the root, as the parameter has been moved
    // from.
    for (const std::string& folder : folders) {
        folders_.push_back(asFolder(folder));
    }
    const std::vector<std::string>& temporary = platform::PlaceMap::sharedTemporaryFolders();
    for (const std::string& listed :
         platform::InstalledPackageFiles::readPackages(packageRoot_, {"base-files"})
             .filesOf("base-files")) {
        // Keeps "/usr" but neither "/" nor "/usr/bin", which has a second slash.
        const bool top = listed.size() > 1 && listed.find('/', 1) == std::string::npos;
        if (!top || std::find(temporary.begin(), temporary.end(), listed) != temporary.end()) {
            continue;
        }
        packageFolders_.push_back(listed + "/");
    }
    // The root's folders that are links into /usr ("lib64 -> usr/lib64").
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(packageRoot_ + "/", error)) {
        const std::string name = "/" + entry.path().filename().string();
        std::error_code unread;
        const std::filesystem::path link = std::filesystem::read_symlink(entry.path(), unread);
        // An entry that is not a link sets `unread`. For "lib64" linking to "usr/lib64", the pair
        // is "/usr/lib64/" and "/lib64/".
        if (!unread && (link == "usr" + name || link == "/usr" + name)) {
            mergedFolders_.emplace_back("/usr" + name + "/", name + "/");
        }
    }
}

bool ManagedPlaces::contains(std::string_view path) const {
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const std::string& folder) { return path.starts_with(folder); }) ||
           packageOwns(path);
}

// The cheap prefix tests come first, so that a path under home or outside the package folders
// never causes the lists to be read. With no package folders, no path counts as owned.
bool ManagedPlaces::packageOwns(std::string_view path) const {
    if (path.starts_with(home_) ||
        std::none_of(packageFolders_.begin(), packageFolders_.end(),
                     [&](const std::string& folder) { return path.starts_with(folder); })) {
        return false;
    }
    if (!packages_) {
        packages_ = platform::InstalledPackageFiles::read(packageRoot_);
    }
    if (packages_->ownerOf(path)) {
        return true;
    }
    // The lists may name the file by its path through the link: "/usr/lib64/a.so" loses its
    // 11-character prefix and is looked up again as "/lib64/a.so".
    for (const auto& [walked, listed] : mergedFolders_) {
        if (path.starts_with(walked) &&
            packages_->ownerOf(listed + std::string(path.substr(walked.size())))) {
            return true;
        }
    }
    return false;
}

} // namespace orvane::duplicates_detail
