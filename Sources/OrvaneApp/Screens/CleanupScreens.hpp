#pragma once
// Renders of the Clean up screen on the screen model: before the first scan, the rules'
// recommendations after a full scan (and every candidate, once "Everything" is chosen), and a
// local language model's "your call" list.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize cleanupSize{1300, 1700};

std::unique_ptr<QWidget> buildCleanupNotScanned();
std::unique_ptr<QWidget> buildCleanupRecommended();
// The same list while every screen has an outcome of its own: Clean up shows only its own.
std::unique_ptr<QWidget> buildCleanupAmongOtherOutcomes();
std::unique_ptr<QWidget> buildCleanupYourCall();
// Every candidate, one a 170-character file name deep in a folder.
std::unique_ptr<QWidget> buildCleanupLongNames();

// Chooses the "Everything" segment on a shown Clean up screen, as a person does after the
// screen opened on its recommendations.
void showEverything(QWidget& root);

} // namespace orvane::screens
