/*
 * Adds a reject-role button to a message box, which owns it, and makes it the box's default
 * button.
 */
#include "OrvaneApp/Views/CancelByDefault.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace orvane {

QPushButton* addCancelByDefault(QMessageBox& dialog, const QString& title) {
    auto* cancel = dialog.addButton(title, QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    dialog.setDefaultButton(cancel);
    return cancel;
}

} // namespace orvane
