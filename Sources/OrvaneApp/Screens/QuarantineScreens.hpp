#pragma once
// Renders of the Quarantine screen on the screen model: empty, one item, system entries beside
// the user's items, items kept longer than the retention, and a delete-for-good under way.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize quarantineSize{1200, 1000};

std::unique_ptr<QWidget> buildQuarantineEmpty();
std::unique_ptr<QWidget> buildQuarantineOneItem();
std::unique_ptr<QWidget> buildQuarantineSystemEntries();
std::unique_ptr<QWidget> buildQuarantineExpired();
std::unique_ptr<QWidget> buildQuarantineFound();
// A file of a 170-character name deep in a folder, beside the usual items.
std::unique_ptr<QWidget> buildQuarantineLongNames();
std::unique_ptr<QWidget> buildQuarantinePurging();
// The Put back confirmation of an ordinary path and of a long one.
std::unique_ptr<QWidget> buildQuarantinePutBack();

} // namespace orvane::screens
