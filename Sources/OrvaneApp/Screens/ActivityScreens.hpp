#pragma once
// Renders of the Activity screen: each metric's history expanded over the hour, and the
// processor's over a day and a week, built on the screen model with a stored week of history.

#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"

#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

namespace orvane::screens {

inline constexpr QSize activitySize{1200, 1000};

std::unique_ptr<QWidget> buildActivity(std::optional<ActivityMetric> expanded,
                                       design::HistoryRange range);

} // namespace orvane::screens
