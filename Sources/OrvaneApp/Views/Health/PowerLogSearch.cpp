/*
 * Filters the power log for display.
 */
#include "OrvaneApp/Views/Health/PowerLogSearch.hpp"

#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Views/QtText.hpp"

namespace orvane {

// Walks the list backwards, so the result is newest first only if the input runs oldest first. The
// search sees the kind's rawValue, not the label on screen. Matches are returned as copies.
std::vector<PowerEvent> shownPowerEvents(const std::vector<PowerEvent>& events,
                                         const QString& query) {
    std::vector<PowerEvent> shown;
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        const auto kind = rawValue(event->kind);
        if (query.isEmpty() ||
            design::ListSearch::matches(query,
                                        {toQString(kind), QString::fromStdString(event->reason)})) {
            shown.push_back(*event);
        }
    }
    return shown;
}

} // namespace orvane
