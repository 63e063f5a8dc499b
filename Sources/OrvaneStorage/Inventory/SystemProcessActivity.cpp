/*
 * Turns what the process table reports into the names, folders and application ids that the usage
 * tests need, and searches processes by folder or name. Executable paths are the common source:
 * their last components give the process names, and the paths lead to application ids through the
 * program map or an enclosing bundle. Paths are repaired to valid UTF-8 before use, and names and
 * ids are lower-cased so that comparisons ignore case.
 */
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/Internal/FolderListing.hpp"
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"
#include "Platform/ProgramApplicationMap.hpp"

#include <algorithm>
#include <unistd.h>

namespace orvane {

namespace {

using PathUtil::lastComponent;

// True for the entry itself and what lies below it. "/" is tested apart because the slash check
// would fail for "/home", where "h" follows the prefix.
bool isInside(std::string_view folder, std::string_view entry) {
    return folder == entry || entry == "/" ||
           (folder.size() > entry.size() && folder.starts_with(entry) &&
            folder[entry.size()] == '/');
}

} // namespace

std::optional<std::string> SystemProcessActivity::workingDirectory(int pid) const {
    auto folder = table_.workingDirectory(pid);
    // "/" is a single character, so it is dropped together with an empty text. A process working
    // in the root folder thus counts as having no known working folder, here and in the methods
    // that call this one.
    if (!folder || folder->size() < 2) {
        return std::nullopt;
    }
    return repairedUTF8(*folder);
}

// Holds one path per process, so a program running twice appears twice. Processes whose path
// cannot be read are left out.
std::vector<std::string> SystemProcessActivity::runningExecutablePaths() const {
    std::vector<std::string> paths;
    for (const int pid : table_.processIDs()) {
        if (auto path = table_.executablePath(pid)) {
            paths.push_back(repairedUTF8(*path));
        }
    }
    return paths;
}

std::set<std::string> SystemProcessActivity::runningProcessNames() const {
    std::set<std::string> names;
    for (const auto& path : runningExecutablePaths()) {
        names.insert(lowercased(lastComponent(path)));
    }
    return names;
}

std::vector<std::string> SystemProcessActivity::runningWorkingDirectories() const {
    // The set removes the folders that several processes share and leaves the result sorted.
    std::set<std::string> folders;
    for (const int pid : table_.processIDs()) {
        if (auto folder = workingDirectory(pid)) {
            folders.insert(std::move(*folder));
        }
    }
    return {folders.begin(), folders.end()};
}

SystemProcessActivity::ProgramIDs
SystemProcessActivity::programIDs(const std::vector<InstalledApp>& apps) {
    std::vector<platform::ProgramApplicationMap::Program> programs;
    for (const InstalledApp& app : apps) {
        // Only desktop entries are mapped here; bundles are recognised in runningBundleIDs by
        // their property list.
        if (!app.path.ends_with(".desktop")) {
            continue;
        }
        // The entry's sandbox id is recorded as a component at the entry's own path.
        const bool sandboxed = std::any_of(
            app.components.begin(), app.components.end(),
            [&](const BundleComponent& component) { return component.path == app.path; });
        // A sandboxed entry adds neither its components nor its program folder to the map.
        if (sandboxed) {
            continue;
        }
        for (const BundleComponent& component : app.components) {
            // A component with an id of its own is not taken as a program path of the application.
            if (!component.bundleID) {
                programs.push_back({lowercased(app.bundleID), component.path});
            }
        }
        // A program folder of the user's own holds the application's programs wherever they
        // lie in it (an IDE's launcher in bin/, the Java it starts in jbr/bin/).
        if (const auto& installation = app.installation;
            installation && installation->kind == AppInstallKind::program &&
            isFolder(installation->location)) {
            // The closing slash marks a folder as opposed to a single program.
            // applicationNamesOfProgram relies on it to decide between looking inside the folder
            // and comparing the last component.
            programs.push_back(
                {lowercased(app.bundleID), installation->location + "/"});
        }
    }
    // The map turns the pairs round, from application and program to program and its owners, so
    // one path can lead to several applications.
    return platform::ProgramApplicationMap::of(programs).entries();
}

// Ids come from three sources: those the process table gives for a process, the owners the program
// map knows for its path, and the identifier in the property list of the bundle around it. The set
// merges repeated answers.
std::set<std::string> SystemProcessActivity::runningBundleIDs() const {
    std::set<std::string> identifiers;
    for (const int pid : table_.processIDs()) {
        for (const std::string& id : table_.applicationIDs(pid)) {
            identifiers.insert(lowercased(id));
        }
    }
    std::set<std::string> examined;
    for (const auto& path : runningExecutablePaths()) {
        identifiers.merge(programs_.applicationsOf(path));
        const auto bundle = appBundleOf(path);
        // insert reports false for a bundle already seen, so the property list is read once
        // however many processes run from that bundle.
        if (!bundle || !examined.insert(*bundle).second) {
            continue;
        }
        if (const auto plist = AppInventory::infoPlist(*bundle)) {
            const auto found = plist->find("CFBundleIdentifier");
            if (found != plist->end()) {
                // The value is used only when it is text; an identifier of another type is passed
                // over.
                if (const auto* identifier = found->second.as<std::string>()) {
                    identifiers.insert(lowercased(*identifier));
                }
            }
        }
    }
    return identifiers;
}

// A process qualifies by its folder or by its name, either being enough, so two empty lists give
// an empty result.
std::vector<RunningProcess>
SystemProcessActivity::processes(const std::vector<std::string>& workingIn,
                                 const std::set<std::string>& named) const {
    std::vector<RunningProcess> result;
    std::set<std::string> wanted;
    for (const auto& name : named) {
        wanted.insert(lowercased(name));
    }
    const int own = static_cast<int>(::getpid());
    for (const int pid : table_.processIDs()) {
        // Process 1, the system's init, and the calling process itself are not reported.
        if (pid < 2 || pid == own) {
            continue;
        }
        // An unreadable path becomes an empty text. That rules out a match by name, but the
        // process can still match by folder and is then shown as, for example, "process 42".
        const std::string executable = repairedUTF8(table_.executablePath(pid).value_or(""));
        const auto folder = workingDirectory(pid);
        // Since workingDirectory hides "/", a process working there does not match by folder, even
        // when "/" is among the entries.
        const bool folderMatch = folder && std::any_of(workingIn.begin(), workingIn.end(),
                                                       [&](const std::string& entry) {
                                                           return isInside(*folder, entry);
                                                       });
        const bool nameMatch =
            !executable.empty() && wanted.contains(lowercased(lastComponent(executable)));
        if (!folderMatch && !nameMatch) {
            continue;
        }
        result.push_back(RunningProcess{
            pid,
            executable.empty() ? "process " + std::to_string(pid) : lastComponent(executable),
            executable,
            folderMatch ? folder : std::nullopt,
            appBundleOf(executable),
        });
    }
    const InventoryText::CaseInsensitiveOrder order;
    // A stable sort leaves processes whose names the order treats as equal in the sequence the
    // process table gave them.
    std::stable_sort(result.begin(), result.end(),
                     [&](const RunningProcess& a, const RunningProcess& b) {
                         return order.less(a.name, b.name);
                     });
    return result;
}

} // namespace orvane
