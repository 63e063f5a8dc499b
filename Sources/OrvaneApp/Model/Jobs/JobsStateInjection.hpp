#pragma once

#include "OrvaneApp/Model/Jobs/JobsModel.hpp"

#include <utility>

namespace orvane {

// Writes the jobs area's fields directly, as if a job had reported them: tests and the screen
// renders show jobs, blockers and outcomes that no job here is running. Screens never use it;
// they call the area's operations.
class JobsStateInjection {
public:
    explicit JobsStateInjection(JobsModel& area) : area_(area) {}

    template <typename Change> void mutateArchiveJob(Change&& change) {
        area_.mutateArchiveJob(std::forward<Change>(change));
    }
    template <typename Change> void mutateCompressionJob(Change&& change) {
        area_.mutateCompressionJob(std::forward<Change>(change));
    }

private:
    JobsModel& area_;
};

inline JobsStateInjection inject(JobsModel& area) {
    return JobsStateInjection(area);
}

} // namespace orvane
