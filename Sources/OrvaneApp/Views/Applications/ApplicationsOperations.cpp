#include "OrvaneApp/Views/Applications/ApplicationsOperations.hpp"

#include "OrvaneApp/Model/AppModel.hpp"

#include <QDir>

namespace orvane {

ApplicationsOperations ApplicationsOperations::of(AppModel& model) {
    ApplicationsOperations operations;
    operations.home = QDir::homePath().toStdString();
    operations.appDependencies = [&model](const std::string& bundleID, Answer answer) {
        model.appDependencies(bundleID, std::move(answer));
    };
    return operations;
}

} // namespace orvane
