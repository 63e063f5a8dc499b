#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace orvane {

namespace {

std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A folder many programs share ("/usr/bin", "/opt", "/usr/lib/x86_64-linux-gnu", a home
// folder) says nothing about which application a program in it belongs to.
bool isSharedProgramFolder(const std::filesystem::path& folder) {
    static constexpr std::string_view sharedNames[] = {
        "bin", "sbin", "games", "lib", "lib32", "lib64", "libexec", "share", "local", "opt"};
    std::vector<std::string> parts;
    for (const auto& part : folder.relative_path()) {
        parts.push_back(part.string());
    }
    if (parts.size() < 2 || (parts.size() == 2 && (parts[0] == "home" || parts[0] == "var"))) {
        return true;
    }
    const std::string& last = parts.back();
    return std::find(std::begin(sharedNames), std::end(sharedNames), last) !=
               std::end(sharedNames) ||
           last.find("-linux-") != std::string::npos;
}

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool isInside(std::string_view folder, std::string_view entry) {
    return folder == entry || entry == "/" ||
           (folder.size() > entry.size() && folder.starts_with(entry) &&
            folder[entry.size()] == '/');
}

} // namespace

std::optional<std::string> SystemProcessActivity::workingDirectory(int pid) const {
    auto folder = table_.workingDirectory(pid);
    if (!folder || folder->size() < 2) {
        return std::nullopt;
    }
    return repairedUTF8(*folder);
}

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
        names.insert(InventoryText::lowercased(lastComponent(path)));
    }
    return names;
}

std::vector<std::string> SystemProcessActivity::runningWorkingDirectories() const {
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
    ProgramIDs programs;
    std::set<std::string> folders;
    for (const InstalledApp& app : apps) {
        if (!app.path.ends_with(".desktop")) {
            continue;
        }
        // The entry's sandbox id is recorded as a component at the entry's own path.
        const bool sandboxed = std::any_of(
            app.components.begin(), app.components.end(),
            [&](const BundleComponent& component) { return component.path == app.path; });
        if (sandboxed) {
            continue;
        }
        for (const BundleComponent& component : app.components) {
            if (!component.bundleID && component.path.starts_with('/')) {
                // A running program shows its real path (/usr/bin/firefox is often a link).
                const std::string id = InventoryText::lowercased(app.bundleID);
                programs[component.path].insert(id);
                std::error_code error;
                const auto real = std::filesystem::canonical(component.path, error);
                if (error) {
                    continue;
                }
                programs[real.string()].insert(id);
                // A launcher script often starts the real program beside it (Chrome's
                // /opt/google/chrome/google-chrome starts "chrome") or in the package's own
                // folder of /usr/lib (Thunderbird).
                if (const auto folder = real.parent_path(); !isSharedProgramFolder(folder)) {
                    programs[folder.string() + "/"].insert(id);
                    folders.insert(folder.string() + "/");
                }
                for (const auto& name :
                     {std::filesystem::path(component.path).filename(), real.filename()}) {
                    if (const auto own = std::filesystem::path("/usr/lib") / name;
                        !name.empty() && isDirectory(own)) {
                        programs[own.string() + "/"].insert(id);
                    }
                }
            }
        }
    }
    // A folder that holds the programs of several applications (~/Applications with its
    // AppImages) is shared after all.
    for (const std::string& folder : folders) {
        if (programs[folder].size() > 1) {
            programs.erase(folder);
        }
    }
    return programs;
}

std::set<std::string> SystemProcessActivity::runningBundleIDs() const {
    std::set<std::string> identifiers;
    for (const int pid : table_.processIDs()) {
        for (const std::string& id : table_.applicationIDs(pid)) {
            identifiers.insert(InventoryText::lowercased(id));
        }
    }
    std::set<std::string> examined;
    for (const auto& path : runningExecutablePaths()) {
        if (const auto found = programIDs_.find(path); found != programIDs_.end()) {
            identifiers.insert(found->second.begin(), found->second.end());
        }
        for (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            if (const auto found = programIDs_.find(path.substr(0, slash + 1));
                found != programIDs_.end()) {
                identifiers.insert(found->second.begin(), found->second.end());
            }
        }
        const auto bundle = appBundleOf(path);
        if (!bundle || !examined.insert(*bundle).second) {
            continue;
        }
        if (const auto plist = AppInventory::infoPlist(*bundle)) {
            const auto found = plist->find("CFBundleIdentifier");
            if (found != plist->end()) {
                if (const auto* identifier = found->second.as<std::string>()) {
                    identifiers.insert(InventoryText::lowercased(*identifier));
                }
            }
        }
    }
    return identifiers;
}

std::vector<RunningProcess>
SystemProcessActivity::processes(const std::vector<std::string>& workingIn,
                                 const std::set<std::string>& named) const {
    std::vector<RunningProcess> result;
    std::set<std::string> wanted;
    for (const auto& name : named) {
        wanted.insert(InventoryText::lowercased(name));
    }
    const int own = static_cast<int>(::getpid());
    for (const int pid : table_.processIDs()) {
        if (pid < 2 || pid == own) {
            continue;
        }
        const std::string executable = repairedUTF8(table_.executablePath(pid).value_or(""));
        const auto folder = workingDirectory(pid);
        const bool folderMatch = folder && std::any_of(workingIn.begin(), workingIn.end(),
                                                       [&](const std::string& entry) {
                                                           return isInside(*folder, entry);
                                                       });
        const bool nameMatch =
            !executable.empty() &&
            wanted.contains(InventoryText::lowercased(lastComponent(executable)));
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
    std::stable_sort(result.begin(), result.end(),
                     [&](const RunningProcess& a, const RunningProcess& b) {
                         return order.less(a.name, b.name);
                     });
    return result;
}

} // namespace orvane
