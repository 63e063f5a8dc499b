/*
 * Builds a searchable list of installed applications from desktop entry files. readInstalled works
 * out the folders and link roots, read walks them with forEachDesktopEntry and keeps what
 * installsApplication accepts, and the constructor indexes the result by id, sandbox and program.
 * find then tries ids before the executable. Folder order matters throughout, since the first
 * entry with an id hides later ones and the first application wins a shared program. byID_ stores
 * positions in applications_, so that list must not be reordered or shortened after construction.
 */
#include "Platform/DesktopApplicationIndex.hpp"

#include "Platform/AsciiCase.hpp"
#include "Platform/CommandSearch.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/HomeFolder.hpp"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace orvane::platform {

namespace {

// Entry folders hold a few levels of vendor subfolders at most.
constexpr int entrySubfolderDepth = 3;

// Sorting frees the walk from readdir's arbitrary order, so the same file wins each time two in
// one folder yield the same id. A folder that cannot be opened counts as empty, and dot names,
// including "." and "..", are skipped.
std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    const DirectoryStream directory(::opendir(folder.c_str()));
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `path` is a real folder (a symbolic link is not followed).
bool isRealFolder(const std::string& path) {
    // Using lstat keeps the walk out of linked folders, which could lead it in circles or outside
    // the entry folders.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Programs that start other programs (interpreters, shells, sandbox launchers): an entry
// that runs one names the program it starts elsewhere, so a process of one of these is no
// entry's application.
bool isLauncher(std::string_view program) {
    static constexpr std::string_view launchers[] = {
        "flatpak", "snap", "env", "sh",       "bash", "dash", "zsh", "python3", "python",
        "perl",    "ruby", "gio", "xdg-open", "java", "node", "gjs", "mono",
    };
    // Only the last path component is compared, so "/usr/bin/python3" matches "python3".
    const auto slash = program.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? program : program.substr(slash + 1);
    return std::find(std::begin(launchers), std::end(launchers), name) != std::end(launchers);
}

// A word holding a slash comes back unchanged and unchecked, so a result alone does not prove that
// the program exists.
std::optional<std::string> programOnPath(const std::string& word) {
    return programOfCommand(word, commandSearchPath());
}

} // namespace

std::vector<std::string> desktopEntryFolders(const PlaceMap& places) {
    auto folders = places.linuxPlaces("/Applications");
    std::erase_if(folders,
                  [](const std::string& folder) { return !folder.ends_with("/applications"); });
    // Lower ranks are walked first and therefore win a shared id: the home folder's own entries
    // (0), its flatpak exports (1), flatpak exports elsewhere (2), then the rest (3). The slash
    // added to the home path keeps "/home/ab" from counting as inside "/home/a".
    const auto rank = [&places](const std::string& folder) {
        const bool inHome = folder.starts_with(places.home() + "/");
        const bool flatpak = folder.find("/flatpak/exports/") != std::string::npos;
        if (inHome) {
            return flatpak ? 1 : 0;
        }
        return flatpak ? 2 : 3;
    };
    // A stable sort keeps the order PlaceMap gave to folders of equal rank.
    std::stable_sort(folders.begin(), folders.end(),
                     [&rank](const std::string& left, const std::string& right) {
                         return rank(left) < rank(right);
                     });
    return folders;
}

std::vector<std::string> desktopEntryLinkRoots(const PlaceMap& places) {
    std::vector<std::string> roots = {"/var/lib/flatpak", "/usr", "/opt", "/var/lib/snapd"};
    const auto data = places.linuxPlaces(places.home() + "/Library/Application Support");
    // front() needs a non-empty list; when the data folder maps to no place, the fixed roots are
    // returned alone.
    if (!data.empty()) {
        roots.push_back(data.front());
    }
    return roots;
}

void forEachDesktopEntry(const std::vector<std::string>& folders,
                         const std::vector<std::string>& linkRoots,
                         const std::function<void(std::string id, const std::string& path,
                                                  const DesktopEntry&)>& visit) {
    // Shared by all folders of one call, which is how an entry in an earlier folder hides its
    // namesakes in later ones.
    std::unordered_set<std::string> claimedIDs;
    // The lambda receives itself as `self` because it cannot name its own `auto` variable while
    // that is being initialised.
    const auto walk = [&](const auto& self, const std::string& folder, const std::string& idPrefix,
                          int depth) -> void {
        for (const auto& name : sortedNames(folder)) {
            const std::string path = folder + "/" + name;
            if (name.ends_with(".desktop")) {
                // Subfolder names become part of the id: "vendor/tool.desktop" gives
                // "vendor-tool", the same id as a file "vendor-tool.desktop" beside that
                // subfolder. The subfolder sorts first, so its file wins.
                std::string id =
                    idPrefix + name.substr(0, name.size() - std::string_view(".desktop").size());
                if (claimedIDs.contains(id)) {
                    continue;
                }
                const auto file = desktopEntryFile(path, linkRoots);
                if (const auto entry = file ? readDesktopEntry(*file) : std::nullopt) {
                    // An id is claimed only once its entry has been read, so an unreadable file
                    // leaves it free for a later folder. The insertion copies the id and must
                    // precede the move in the next call.
                    claimedIDs.insert(id);
                    visit(std::move(id), path, *entry);
                }
            } else if (depth < entrySubfolderDepth && isRealFolder(path)) {
                // Depth starts at 0 in an entry folder, so files up to three subfolders down are
                // found and deeper ones are not.
                self(self, path, idPrefix + name + "-", depth + 1);
            }
        }
    };
    for (const auto& folder : folders) {
        walk(walk, folder, "", 0);
    }
}

bool installsApplication(const DesktopEntry& entry) {
    if (entry.type != "Application" || entry.hidden) {
        return false;
    }
    // Without a TryExec the entry counts as installed; its Exec program is not looked up here.
    if (!entry.tryExec) {
        return true;
    }
    const auto program = programOnPath(*entry.tryExec);
    // The access test also rejects a TryExec path with a slash that names nothing, which
    // programOnPath passes through.
    return program && ::access(program->c_str(), X_OK) == 0;
}

// Gives nothing when there is no Exec line, when no program word can be taken from it, or when a
// bare word is not on PATH. The application is still listed then, but find cannot reach it by
// executable.
std::optional<std::string> entryProgram(const DesktopEntry& entry) {
    const auto word = entry.exec ? execProgram(*entry.exec) : std::nullopt;
    return word ? programOnPath(*word) : std::nullopt;
}

DesktopApplicationIndex::DesktopApplicationIndex(std::vector<DesktopApplication> applications)
    : applications_(std::move(applications)) {
    std::vector<ProgramApplicationMap::Program> programs;
    for (std::size_t index = 0; index < applications_.size(); ++index) {
        const auto& application = applications_[index];
        // Ids are lower-cased here and again in find, so look-ups ignore ASCII case while the
        // stored id keeps its spelling.
        byID_.emplace(asciiLowercased(application.id), index);
        if (application.sandboxID) {
            byID_.emplace(asciiLowercased(*application.sandboxID), index);
        } else if (application.program && !isLauncher(*application.program)) {
            // A sandboxed application's Exec starts its launcher (flatpak, snap), which
            // every such application shares; its processes are known by their sandbox.
            programs.push_back({application.id, *application.program});
        }
    }
    programs_ = ProgramApplicationMap::of(programs);
}

DesktopApplicationIndex DesktopApplicationIndex::read(const std::vector<std::string>& folders,
                                                      const std::vector<std::string>& linkRoots) {
    std::vector<DesktopApplication> applications;
    forEachDesktopEntry(folders, linkRoots,
                        [&](std::string id, const std::string& path, const DesktopEntry& entry) {
                            // The id is already claimed when this runs, so a hidden entry in the
                            // home folder also suppresses a system entry with the same id.
                            if (!installsApplication(entry)) {
                                return;
                            }
                            DesktopApplication application;
                            application.id = std::move(id);
                            application.name = entry.name;
                            application.icon = entry.icon;
                            application.entryPath = path;
                            application.program = entryProgram(entry);
                            // The flatpak id takes precedence over the snap name; with neither,
                            // the constructor indexes the application by its program instead.
                            application.sandboxID =
                                entry.flatpakID ? entry.flatpakID : entry.snapName;
                            applications.push_back(std::move(application));
                        });
    return DesktopApplicationIndex(std::move(applications));
}

DesktopApplicationIndex DesktopApplicationIndex::readInstalled() {
    const auto places = PlaceMap::forHome(homeFolder());
    return read(desktopEntryFolders(places), desktopEntryLinkRoots(places));
}

// The pointer refers into applications_, so it must not outlive this index. Ids are tried in the
// caller's order and the first known one decides; the executable is consulted only when none is
// known, and an empty one gives null.
const DesktopApplication*
DesktopApplicationIndex::find(const std::vector<std::string>& applicationIDs,
                              std::string_view executable) const {
    for (const auto& id : applicationIDs) {
        if (const auto found = byID_.find(asciiLowercased(id)); found != byID_.end()) {
            return &applications_[found->second];
        }
    }
    if (executable.empty()) {
        return nullptr;
    }
    const auto ids = programs_.applicationsOf(executable);
    // Several applications may start one program: the first entry in folder order wins.
    for (const auto& application : applications_) {
        if (ids.contains(asciiLowercased(application.id))) {
            return &application;
        }
    }
    return nullptr;
}

} // namespace orvane::platform
