/*
 * Builds the application inventory once, on demand, and shares the ownership graph and process
 * activity made from it. Both accessors go through make(), whose once flag guards the two pointers
 * they return. The on-demand provider forwards each question to processes(), so its first question
 * triggers the build.
 */
#include "OrvaneCLI/InstalledSoftware.hpp"

#include <utility>

namespace orvane::cli {
namespace {

// Shares ownership of the software, which therefore lives as long as the provider does.
class ActivityOnDemand final : public ProcessActivityProvider {
public:
    explicit ActivityOnDemand(std::shared_ptr<const InstalledSoftware> software)
        : software_(std::move(software)) {}

    std::set<std::string> runningProcessNames() const override {
        return software_->processes()->runningProcessNames();
    }
    std::set<std::string> runningBundleIDs() const override {
        return software_->processes()->runningBundleIDs();
    }
    std::vector<std::string> runningWorkingDirectories() const override {
        return software_->processes()->runningWorkingDirectories();
    }
    std::vector<std::string> runningExecutablePaths() const override {
        return software_->processes()->runningExecutablePaths();
    }

private:
    std::shared_ptr<const InstalledSoftware> software_;
};

} // namespace

InstalledSoftware::InstalledSoftware(std::string home, SystemRoot systemRoot)
    : home_(std::move(home)), systemRoot_(std::move(systemRoot)) {}

void InstalledSoftware::make() const {
    // Threads that arrive during the build wait for it. If it throws, the flag stays unset, the
    // caller gets the exception and the next call tries again.
    std::call_once(made_, [this] {
        const AppInventory inventory = systemRoot_.inventory(home_);
        auto graph = std::make_shared<const OwnershipGraph>(inventory.buildGraph());
        processes_ = std::make_shared<const SystemProcessActivity>(
            SystemProcessActivity::programIDs(graph->apps));
        // Moved last, because the process activity above reads `graph->apps`.
        graph_ = std::move(graph);
    });
}

std::shared_ptr<const OwnershipGraph> InstalledSoftware::graph() const {
    make();
    return graph_;
}

std::shared_ptr<const SystemProcessActivity> InstalledSoftware::processes() const {
    make();
    return processes_;
}

std::shared_ptr<const ProcessActivityProvider>
InstalledSoftware::activityOnDemand(std::shared_ptr<const InstalledSoftware> software) {
    return std::make_shared<const ActivityOnDemand>(std::move(software));
}

} // namespace orvane::cli
