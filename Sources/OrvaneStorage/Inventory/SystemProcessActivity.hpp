#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"
#include "OrvaneStorage/Inventory/RunningProcess.hpp"
#include "Platform/ProcessTable.hpp"
#include "Platform/ProgramApplicationMap.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// Process activity over the live process table (/proc here). Every call reads the table
// afresh and keeps nothing; processes that cannot be read are left out. Any thread may call.
//
// Running applications are the application bundles of the executables, and here the desktop
// entries: by the program an entry starts (`programIDs`), by the flatpak application a
// process belongs to, and by the "app-<id>" scope systemd started it in.
class SystemProcessActivity final : public ProcessActivityProvider {
public:
    // Executable paths, and folders (ending in "/") whose programs all belong to one
    // application, each with the lower-case desktop-entry ids of the applications they are.
    using ProgramIDs = std::map<std::string, std::set<std::string>>;

    SystemProcessActivity() = default;
    explicit SystemProcessActivity(ProgramIDs programIDs,
                                   platform::ProcessTable table = platform::ProcessTable())
        : table_(std::move(table)), programs_(std::move(programIDs)) {}
    // Over another process root, for tests.
    explicit SystemProcessActivity(platform::ProcessTable table) : table_(std::move(table)) {}

    // The programs the desktop entries among `apps` start, each with the ids of the entries
    // that start it, and the program's own folder where it has one: the folder of the
    // program its links lead to, unless many programs share it, and /usr/lib/<program>.
    // Entries of flatpak or snap applications are left out: they all start
    // the same launcher, and their processes are known by their sandbox.
    static ProgramIDs programIDs(const std::vector<InstalledApp>& apps);

    std::set<std::string> runningProcessNames() const override;
    // Lower-case identifiers of the running application bundles and desktop applications.
    std::set<std::string> runningBundleIDs() const override;
    std::vector<std::string> runningWorkingDirectories() const override;
    std::vector<std::string> runningExecutablePaths() const override;

    // Processes other than pid 0, 1 and this one that work in or below a folder of
    // `workingIn` or whose executable's name is in `named` (letter case ignored), sorted by
    // name with a localized case-insensitive comparison, equal names in table order.
    std::vector<RunningProcess> processes(const std::vector<std::string>& workingIn,
                                          const std::set<std::string>& named) const;

private:
    // A working folder of at least two characters ("/" counts as none).
    std::optional<std::string> workingDirectory(int pid) const;

    platform::ProcessTable table_;
    platform::ProgramApplicationMap programs_;
};

} // namespace orvane
