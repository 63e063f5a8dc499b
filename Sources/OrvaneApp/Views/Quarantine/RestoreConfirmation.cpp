/*
 * Builds a message box from one item's original path: the last component goes into the title and
 * the whole path into the message. It is neither opened nor connected here, so showing it and
 * acting on the answer stay with the caller.
 */
#include "OrvaneApp/Views/Quarantine/RestoreConfirmation.hpp"

#include "OrvaneApp/Views/MessageBoxWidth.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace orvane {

QMessageBox* makeRestoreConfirmation(const QuarantinedItem& item, QWidget* parent) {
    auto* dialog = new QMessageBox(parent);
    dialog->setObjectName(QStringLiteral("putBackDialog"));
    dialog->setText(
        toQString(QuarantineText::restoreTitle(PathUtil::lastComponent(item.originalPath))));
    // Used twice below: whole as the informative text, and cut after its first full stop to set
    // the width. Without a ". " in it, `npos + 1` wraps to 0 and the measured text is empty.
    const std::string message = QuarantineText::restoreMessage(item.originalPath);
    dialog->setInformativeText(toQString(message));
    // The sentence that holds the path reads on one line: a path broken inside a name reads
    // as two places.
    widenToShow(*dialog, toQString(message.substr(0, message.find(". ") + 1)));
    dialog->addButton(QString::fromUtf8(QuarantineText::putBack), QMessageBox::AcceptRole)
        ->setObjectName(QStringLiteral("confirm"));
    dialog->addButton(QString::fromUtf8(QuarantineText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    return dialog;
}

} // namespace orvane
