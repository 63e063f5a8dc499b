#pragma once
// The model operations the Applications screen calls: what data an application owns, and the
// removal of an installed application with its chosen data or of chosen paths (a leftover, a
// start-up item's file). An empty removal means removing is not possible, and the screen's
// delete buttons say why. Renders give fixed answers in their place.

#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Service/AppDependencies.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class AppModel;

struct ApplicationsOperations {
    using Answer = std::function<void(std::optional<AppDependencies>)>;
    // Hands the data of the application `bundleID` to the answer on the GUI thread.
    std::function<void(const std::string& bundleID, Answer answer)> appDependencies;
    std::function<void(const InstalledApp& app, const std::vector<std::string>& data, bool force)>
        removeApp;
    std::function<void(const std::vector<std::string>& paths, const std::string& what)> removePaths;
    // The home folder the screen writes as "~" and expands again for removals and look-ups.
    std::string home;
    // Whether removing a start-up item set up for every user stops it first.
    bool systemWideStartupItemsStopped = false;

    // The model's own operations, with the user's home folder.
    static ApplicationsOperations of(AppModel& model);
};

namespace ApplicationsOperationsText {
inline constexpr const char* unavailable = "Removing is not available in this version.";
} // namespace ApplicationsOperationsText

} // namespace orvane
