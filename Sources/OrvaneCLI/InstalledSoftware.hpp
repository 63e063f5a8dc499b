#pragma once

#include "OrvaneCLI/SystemRoot.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace orvane::cli {

// The applications installed for one home, their ownership graph and the process activity
// that knows their programs, made at the first question. Finding what installed each
// application reads the package manager's records, which a scan or `status` never needs; so
// only the commands that ask about applications or their data pay for them. Any thread may
// ask; the inventory is made once.
class InstalledSoftware {
public:
    InstalledSoftware(std::string home, SystemRoot systemRoot);

    std::shared_ptr<const OwnershipGraph> graph() const;
    // The live process activity over the installed applications' programs.
    std::shared_ptr<const SystemProcessActivity> processes() const;
    // An activity that makes the inventory only when it is first asked something.
    static std::shared_ptr<const ProcessActivityProvider>
    activityOnDemand(std::shared_ptr<const InstalledSoftware> software);

private:
    void make() const;

    std::string home_;
    SystemRoot systemRoot_;
    mutable std::once_flag made_;
    mutable std::shared_ptr<const OwnershipGraph> graph_;
    mutable std::shared_ptr<const SystemProcessActivity> processes_;
};

} // namespace orvane::cli
