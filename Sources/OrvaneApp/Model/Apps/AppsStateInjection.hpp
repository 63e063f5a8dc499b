#pragma once

#include "OrvaneApp/Model/Apps/AppsModel.hpp"

#include <utility>

namespace orvane {

// Writes the applications area's fields directly, as if the inventory had built and measured
// them: tests and the screen renders show applications other than this computer's. Screens
// never use it; they read the area and call its operations.
class AppsStateInjection {
public:
    explicit AppsStateInjection(AppsModel& area) : area_(area) {}

    void setGraph(std::shared_ptr<const OwnershipGraph> value) { area_.setGraph(std::move(value)); }
    void setPathSizes(const PathSizes& value) { area_.setPathSizes(value); }
    void setLeftoverAges(const LeftoverAges& value) { area_.setLeftoverAges(value); }
    void setAppWouldNotQuit(const std::optional<AppWouldNotQuit>& value) {
        area_.setAppWouldNotQuit(value);
    }

private:
    AppsModel& area_;
};

inline AppsStateInjection inject(AppsModel& area) {
    return AppsStateInjection(area);
}

} // namespace orvane
