/*
 * Answers small questions for the overview and switches sections. Totals are computed from current
 * state on each call, while the product name is kept.
 */
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Life/ProductName.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"

namespace orvane {

app::CleanupTotals AppModel::cleanupTotals() const {
    return cleanupTotalsWhere(*this, {});
}

// Adds the user's own quarantine and the system one: 3 entries here and 2 there count as 5, and
// their bytes are summed alike.
QuarantineTotals AppModel::quarantineTotals() const {
    QuarantineTotals totals;
    totals.count = static_cast<std::int64_t>(quarantine_->quarantine().size() +
                                             storage_.systemQuarantine.size());
    totals.bytes = quarantine_->quarantineBytes();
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

const std::optional<std::string>& AppModel::productName() {
    // Read on the first call only; a missing name is kept as well.
    static const std::optional<std::string> name = ProductName::read();
    return name;
}

} // namespace orvane
