#pragma once
// The confirmation asked before a quarantined item is put back: the item's name, where it goes
// (its whole path on one line where the screen has room) and that nothing is overwritten.

#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"

class QMessageBox;
class QWidget;

namespace orvane {

// Not yet shown; its "confirm" and "cancel" buttons are named so.
QMessageBox* makeRestoreConfirmation(const QuarantinedItem& item, QWidget* parent);

} // namespace orvane
