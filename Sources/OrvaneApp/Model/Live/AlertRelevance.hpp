#pragma once

#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

namespace orvane {

// What an alert's relevance is judged against: the computer as the latest snapshot shows it,
// the user's low-disk threshold and the charge service's state.
struct AlertRelevanceFacts {
    const SystemSnapshot& snapshot;
    // settings.alertOnDiskLowPercent, in percent.
    double diskLowPercent;
    const ChargeControlState& chargeState;
};

// Whether `alert` still applies at `now`, kind by kind (kinds compared exactly): a condition
// that lasts (memory pressure, heat, a full root volume) keeps its alert while it holds, a
// passing event only for a while after it was raised (an hour for most, six hours for kinds
// not named). A "disk-low:" alert always looks at the root volume and stays until its free
// share reaches the threshold plus one percentage point.
bool alertStillRelevant(const SystemAlert& alert, Date now, const AlertRelevanceFacts& facts);

// `alert` as it reads now: a "disk-low:" alert tells the root volume's free space and severity
// from `snapshot`, in its detector's words, rather than the figure it was raised with, so that
// it follows the space while it falls; every other alert, and one without a root volume, is
// returned as it is.
SystemAlert withLatestFigures(SystemAlert alert, const SystemSnapshot& snapshot,
                              double diskLowPercent);

// Whether the user's settings let an alert of `kind` become a desktop notification: kinds
// beginning with "thermal" need alertOnThermalPressure, those beginning with "memory"
// alertOnMemoryPressure; every other kind passes. (notificationsEnabled is checked before.)
bool alertKindMayNotify(const std::string& kind, bool alertOnThermalPressure,
                        bool alertOnMemoryPressure);

} // namespace orvane
