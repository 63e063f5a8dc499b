#pragma once

#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"

namespace orvane {

// Process activity over lists the caller already holds.
class FixedProcessActivity final : public ProcessActivityProvider {
public:
    // Lower-cases every name and identifier; the two lists are kept as given.
    FixedProcessActivity(const std::set<std::string>& names, const std::set<std::string>& bundleIDs,
                         std::vector<std::string> workingDirectories,
                         std::vector<std::string> executables);

    std::set<std::string> runningProcessNames() const override { return names; }
    std::set<std::string> runningBundleIDs() const override { return bundleIDs; }
    std::vector<std::string> runningWorkingDirectories() const override {
        return workingDirectories;
    }
    std::vector<std::string> runningExecutablePaths() const override { return executables; }

    // Readable and replaceable; a value assigned later is kept unchanged.
    std::set<std::string> names;
    std::set<std::string> bundleIDs;
    std::vector<std::string> workingDirectories;
    std::vector<std::string> executables;
};

} // namespace orvane
