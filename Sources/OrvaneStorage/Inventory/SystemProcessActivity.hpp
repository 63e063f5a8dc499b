#pragma once

#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"
#include "OrvaneStorage/Inventory/RunningProcess.hpp"
#include "Platform/ProcessTable.hpp"

namespace orvane {

// Process activity over the live process table (/proc here). Every call reads the table
// afresh and keeps nothing; processes that cannot be read are left out. Any thread may call.
class SystemProcessActivity final : public ProcessActivityProvider {
public:
    SystemProcessActivity() = default;
    // Over another process root, for tests.
    explicit SystemProcessActivity(platform::ProcessTable table) : table_(std::move(table)) {}

    std::set<std::string> runningProcessNames() const override;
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
};

} // namespace orvane
