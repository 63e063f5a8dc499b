#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Life/ProductName.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvane {

namespace {

// The alert kinds the Activity section shows, matched as prefixes.
constexpr std::array<std::string_view, 5> activityAlertKinds = {
    "runaway-cpu", "memory-growth", "memory-pressure", "high-power", "thermal-sustained"};

} // namespace

app::CleanupTotals AppModel::cleanupTotals() const {
    return cleanupTotalsWhere(*this, {});
}

QuarantineTotals AppModel::quarantineTotals() const {
    QuarantineTotals totals;
    totals.count =
        static_cast<std::int64_t>(storage_.quarantine.size() + storage_.systemQuarantine.size());
    totals.bytes = storage_.quarantineBytes;
    for (const auto& entry : storage_.systemQuarantine) {
        totals.bytes += entry.bytes;
    }
    return totals;
}

void AppModel::go(AppSection section, std::optional<int> tab) {
    // The request first, so that the section's screen finds it when it shows.
    if (tab) {
        setTabRequest(TabRequest{section, *tab});
    }
    setSection(section);
}

std::vector<SystemAlert> AppModel::activityAlerts() const {
    std::vector<SystemAlert> alerts;
    std::copy_if(activeAlerts_.begin(), activeAlerts_.end(), std::back_inserter(alerts),
                 [](const SystemAlert& alert) {
                     return std::any_of(activityAlertKinds.begin(), activityAlertKinds.end(),
                                        [&](std::string_view kind) {
                                            return std::string_view(alert.kind).starts_with(kind);
                                        });
                 });
    return alerts;
}

const std::optional<std::string>& AppModel::productName() {
    static const std::optional<std::string> name = ProductName::read();
    return name;
}

} // namespace orvane
