#pragma once
// Renders of the Battery screen and of each presentation of its charge-limit card, built on
// the screen model.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize batterySize{1040, 1480};
inline constexpr QSize chargeCardSize{1040, 560};

// A desktop machine: the no-battery notice alone.
std::unique_ptr<QWidget> buildBatteryNone();
// On the adapter, held at a limit of 80 % by the running service, with a day of history.
std::unique_ptr<QWidget> buildBatteryWithLimit();
// On battery with a falling charge over the last hour: the discharge estimate shows.
std::unique_ptr<QWidget> buildBatteryDischarging();

// The charge-limit card alone in one presentation.
enum class ChargeCardState {
    starting,
    checking,
    conflict,
    notInstalled,
    systemLimit,
    unverified,
    needsUpdate,
    notResponding,
    running,
    applying,
    aboveLimit,
    error,
    travel,
};
std::unique_ptr<QWidget> buildChargeCard(ChargeCardState state);

} // namespace orvane::screens
