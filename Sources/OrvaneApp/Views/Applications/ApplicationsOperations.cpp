/*
 * Binds the screen's operations to the application model. Each callback keeps a reference to the
 * model, so the returned operations must not be called once the model is gone; the home folder is
 * copied and stays as it was at this moment.
 */
#include "OrvaneApp/Views/Applications/ApplicationsOperations.hpp"

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"

namespace orvane {

ApplicationsOperations ApplicationsOperations::of(AppModel& model) {
    ApplicationsOperations operations;
    operations.home = model.removalPolicy().home();
    operations.appDependencies = [&model](const std::string& bundleID, Answer answer) {
        model.apps().appDependencies(bundleID, std::move(answer));
    };
    operations.removeApp = [&model](const InstalledApp& app, const std::vector<std::string>& data,
                                    bool force) { model.removeApp(app, data, force); };
    operations.removePaths = [&model](const std::vector<std::string>& paths,
                                      const std::string& what) {
        // The area files these removals under applications, whatever kind of path they hold.
        model.removals().removePaths(paths, what, ActionArea::apps);
    };
    // The model stops only the user's own units before moving them.
    operations.systemWideStartupItemsStopped = false;
    return operations;
}

} // namespace orvane
