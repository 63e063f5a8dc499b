#pragma once
// Which entries of the power log a search keeps, newest first. Kept apart from the card's
// texts since it searches the way every list of the design system does.

#include "OrvaneMetrics/Health/PowerEvent.hpp"

#include <QString>
#include <vector>

namespace orvane {

// The entries newest first that match every word of `query` in their kind's stored name or
// their reason (all of them for an empty query).
std::vector<PowerEvent> shownPowerEvents(const std::vector<PowerEvent>& events,
                                         const QString& query);

} // namespace orvane
