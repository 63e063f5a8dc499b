#pragma once
// Every change of the storage side: a field of its areas (jobs, apps, quarantine, index, the
// clean-up list, its removals and its tools) or its services set or let go.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "Support/FieldNotifications.hpp"

#include <functional>
#include <utility>

namespace orvane::testing {

class StorageNotifications : public FieldNotifications {
public:
    explicit StorageNotifications(const AppModel& model, std::function<void()> onNotify = {})
        : FieldNotifications({&model.jobs(), &model.apps(), &model.quarantine(), &model.index(),
                              &model.cleanup(), &model.removals(), &model.cleanupTools()},
                             std::move(onNotify)) {
        alsoHear(&model, &AppModel::storageServicesDidChange);
    }
};

} // namespace orvane::testing
