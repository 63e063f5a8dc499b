#pragma once

#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"

#include <utility>

namespace orvane {

// Writes the quarantine area's fields directly, as if the executor had reported them: tests
// and the screen renders show quarantines, put-backs and deletions that no executor here holds
// or runs. Screens never use it; they read the area and call its operations.
class QuarantineStateInjection {
public:
    explicit QuarantineStateInjection(QuarantineModel& area) : area_(area) {}

    void setQuarantineUnreadFolder(const std::optional<std::string>& value) {
        area_.setQuarantineUnreadFolder(value);
    }
    void setQuarantine(const std::vector<QuarantinedItem>& value) { area_.setQuarantine(value); }
    void setQuarantineBytes(std::int64_t value) { area_.setQuarantineBytes(value); }
    void setFoundInQuarantine(const std::vector<UnjournalledItem>& value) {
        area_.setFoundInQuarantine(value);
    }
    void setExpired(const std::vector<QuarantinedItem>& value) { area_.setExpired(value); }
    void setRecovery(const std::optional<RecoveryReport>& value) { area_.setRecovery(value); }
    void setRestoring(const std::set<std::int64_t>& value) { area_.setRestoring(value); }
    void setPurging(const std::set<std::int64_t>& value) { area_.setPurging(value); }
    void setPurgeProgress(const std::optional<PurgeProgress>& value) {
        area_.setPurgeProgress(value);
    }
    void setSystemQuarantine(const std::vector<SystemData::QuarantinedEntry>& value) {
        area_.setSystemQuarantine(value);
    }
    void setSystemQuarantineBusy(const std::optional<std::string>& value) {
        area_.setSystemQuarantineBusy(value);
    }
    void setHelperBusy(bool value) { area_.setHelperBusy(value); }
    void setSysHelperInstalled(bool value) { area_.setSysHelperInstalled(value); }
    template <typename Change> void mutateQuarantine(Change&& change) {
        area_.mutateQuarantine(std::forward<Change>(change));
    }
    template <typename Change> void mutateFoundInQuarantine(Change&& change) {
        area_.mutateFoundInQuarantine(std::forward<Change>(change));
    }

private:
    QuarantineModel& area_;
};

inline QuarantineStateInjection inject(QuarantineModel& area) {
    return QuarantineStateInjection(area);
}

} // namespace orvane
