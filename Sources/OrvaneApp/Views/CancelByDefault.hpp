#pragma once
// The Cancel button of a confirmation whose action cannot be undone. It is the dialog's
// default, so that Return, pressed out of habit, leaves everything as it was (Escape does too).

class QMessageBox;
class QPushButton;
class QString;

namespace orvane {

// Adds the button with `title`, named "cancel", and makes it the default of `dialog`.
QPushButton* addCancelByDefault(QMessageBox& dialog, const QString& title);

} // namespace orvane
