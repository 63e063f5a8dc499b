#pragma once
// Renders of the Health screen, built on the screen model.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize healthSize{1040, 1560};

// Sensors read: a verified drive, two fans, a warm processor with its history, a diagnosis,
// the power summary and a loaded power log, the sensors card.
std::unique_ptr<QWidget> buildHealthWithSensors();
// Sensors switched off and no fan: the drive report still coming, the log not loaded.
std::unique_ptr<QWidget> buildHealthWithoutSensors();
// A drive that answers no health report (smartctl reads nothing from it).
std::unique_ptr<QWidget> buildHealthWithoutDriveReport();

} // namespace orvane::screens
