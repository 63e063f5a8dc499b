/*
 * Draws a list of entries from the quarantine model and passes the user's choices back to that
 * model. Data flows one way: a model or gate signal goes to the scheduler, which later calls
 * `rebuild`, and that copies the entries, sorts them and makes the rows anew. A click never edits
 * the rows itself; it calls the model, and the row changes when the model's signals come back.
 * Deletion passes through a confirmation first, while a restore goes straight to the model.
 */
#include "OrvaneApp/Views/Quarantine/SystemQuarantineCard.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/Applications/Hairline.hpp"
#include "OrvaneApp/Views/CancelByDefault.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineRules.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

// The scheduler is a child of the card, so a rebuild still queued when the card is destroyed is
// dropped with it and does not run on a dead `this`.
SystemQuarantineCard::SystemQuarantineCard(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      card_(new Card(QString::fromUtf8(QuarantineText::systemTitle), 22)),
      summary_(new TokenLabel(QString(), uiFont(11), Theme::inkSecondary)),
      deleteAll_(new QuietButton(QString::fromUtf8(QuarantineText::deleteAllPermanently))),
      rowsLayout_(new QVBoxLayout) {
    setObjectName(QStringLiteral("systemQuarantineCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);
    deleteAll_->setObjectName(QStringLiteral("deleteAllPermanently"));
    card_->setTrailing(deleteAll_);
    summary_->setObjectName(QStringLiteral("systemSummary"));
    summary_->setWordWrap(true);
    card_->content().addWidget(summary_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    card_->content().addLayout(rowsLayout_);
    connect(deleteAll_, &QAbstractButton::clicked, this, &SystemQuarantineCard::confirmAll);
    // These four signals cover what `rebuild` and `makeRow` read: the entries, their busy state,
    // whether an action is working, and the current activity. A new input there needs its signal
    // followed here, or the card shows old state. One action that raises several of them in a
    // burst costs one rebuild.
    refresh_->follow(&model_.quarantine(), &QuarantineModel::systemQuarantineDidChange);
    refresh_->follow(&model_.quarantine(), &QuarantineModel::systemQuarantineBusyDidChange);
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    refresh_->follow(&model_.actionGate(), &ActionGate::activityDidChange);
    // Fills the card at once; otherwise it would stay empty until the first signal.
    rebuild();
}

QString SystemQuarantineCard::summaryText() const {
    return summary_->text();
}

// The layout also holds a hairline after each row, so the rows are picked out by name: three
// entries give six layout items and three results.
std::vector<QWidget*> SystemQuarantineCard::rows() const {
    std::vector<QWidget*> found;
    for (int index = 0; index < rowsLayout_->count(); ++index) {
        QWidget* widget = rowsLayout_->itemAt(index)->widget();
        if (widget != nullptr && widget->objectName() == QStringLiteral("systemRow")) {
            found.push_back(widget);
        }
    }
    return found;
}

// Replaces `entries_` and the row widgets together, so pointers from an earlier `rows()` and
// references into `entries_` must not be kept across a call.
void SystemQuarantineCard::rebuild() {
    entries_ = QuarantineRules::largestFirst(model_.quarantine().systemQuarantine());
    setVisible(!entries_.empty());
    summary_->setText(toQString(
        QuarantineText::systemSummary(entries_.size(), QuarantineRules::bytesTotal(entries_))));
    // Off while any action is working, like the buttons in the rows, so a second one is not
    // started from here meanwhile.
    deleteAll_->setEnabled(!model_.actionGate().working());
    // The old rows must go before new ones are added, or the list would double. Signals arrive
    // here through the scheduler's queued call, so a model change raised inside a row button's
    // click does not remove that button during the signal.
    design::clearLayout(*rowsLayout_, design::RowWidgets::deleteNow);
    for (const auto& entry : entries_) {
        rowsLayout_->addWidget(makeRow(entry));
        rowsLayout_->addWidget(new Hairline);
    }
}

// Makes one of two forms: a busy entry gets faded text and a busy label and no buttons, any other
// gets its restore and delete buttons. The row has no parent until `rebuild` adds it to the
// layout.
QWidget* SystemQuarantineCard::makeRow(const SystemData::QuarantinedEntry& entry) {
    const auto busy = QuarantineRules::systemRowBusy(
        entry, model_.quarantine().systemQuarantineBusy(), model_.actionGate().activity());
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("systemRow"));
    row->setAccessibleName(toQString(entry.original));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* path = new ElidedLabel(toQString(entry.original), tokenFont(FontToken::micro),
                                 Theme::inkSecondary);
    path->setObjectName(QStringLiteral("systemPath"));
    layout->addWidget(path, 1);
    auto* moved = new TokenLabel(toQString(TimeText::shortDateAndTime(entry.movedAt)),
                                 tokenFont(FontToken::micro), Theme::inkTertiary);
    layout->addWidget(moved);
    // A negative size is shown as zero: -1 becomes 0 before formatting.
    auto* size = new TokenLabel(toQString(Format::bytes(std::max<std::int64_t>(entry.bytes, 0))),
                                uiFont(12), Theme::ink);
    size->setObjectName(QStringLiteral("systemSize"));
    size->setFixedWidth(80);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(size);
    if (busy) {
        // A graphics effect can sit on one widget at a time, and setting it on a second takes it
        // off the first, so each part gets its own. The busy label is added later and keeps its
        // full strength.
        for (QWidget* part : std::initializer_list<QWidget*>{path, moved, size}) {
            auto* effect = new QGraphicsOpacityEffect(part);
            effect->setOpacity(0.45);
            part->setGraphicsEffect(effect);
        }
        auto* label = new BusyLabel(toQString(*busy));
        label->setObjectName(QStringLiteral("systemBusy"));
        layout->addWidget(label);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        return row;
    }
    auto* restore = new QuietButton(QString::fromUtf8(QuarantineText::restoreEllipsis));
    restore->setObjectName(QStringLiteral("systemRestore"));
    restore->setEnabled(!model_.actionGate().working());
    // The entry is captured by value because the parameter refers into `entries_`, which the next
    // rebuild replaces while the handler may still be waiting for a click.
    connect(restore, &QAbstractButton::clicked, this,
            [this, entry] { model_.quarantine().restoreSystemItem(entry); });
    auto* remove = new QuietButton(QString::fromUtf8(QuarantineText::deleteEllipsis));
    remove->setObjectName(QStringLiteral("systemDelete"));
    remove->setEnabled(!model_.actionGate().working());
    connect(remove, &QAbstractButton::clicked, this, [this, entry] { confirmEntry(entry); });
    layout->addWidget(restore);
    layout->addWidget(remove);
    return row;
}

// The dialog belongs to the card and not to the row, so it stays open when a rebuild removes the
// row it was asked from. Its handler holds its own copy of the entry for the same reason.
void SystemQuarantineCard::confirmEntry(const SystemData::QuarantinedEntry& entry) {
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("deleteSystemEntryDialog"));
    // Closing deletes the dialog, and `dialog_`, being a QPointer, then turns null by itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(
        toQString(QuarantineText::deleteEntryTitle(PathUtil::lastComponent(entry.original))));
    dialog->setInformativeText(toQString(QuarantineText::deleteEntryMessage(entry.original)));
    auto* confirm = dialog->addButton(toQString(QuarantineText::deleteEntryButton(entry.bytes)),
                                      QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    addCancelByDefault(*dialog, QString::fromUtf8(QuarantineText::cancel));
    connect(confirm, &QAbstractButton::clicked, this,
            [this, entry] { model_.quarantine().purgeSystemItem(entry); });
    dialog_ = dialog;
    // `open` returns at once instead of running an event loop here, so the answer arrives through
    // the connection above, which must be made first.
    dialog->open();
}

// The size in the message is the total of the entries shown when the dialog opens, and a later
// rebuild does not alter it. Confirming passes no list: the model empties what it holds at that
// moment.
void SystemQuarantineCard::confirmAll() {
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("deleteSystemQuarantineDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(QString::fromUtf8(QuarantineText::deleteSystemTitle));
    dialog->setInformativeText(
        toQString(QuarantineText::deleteSystemMessage(QuarantineRules::bytesTotal(entries_))));
    auto* confirm = dialog->addButton(QString::fromUtf8(QuarantineText::deletePermanently),
                                      QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    addCancelByDefault(*dialog, QString::fromUtf8(QuarantineText::cancel));
    connect(confirm, &QAbstractButton::clicked, this,
            [this] { model_.quarantine().emptySystemQuarantine(); });
    dialog_ = dialog;
    dialog->open();
}

} // namespace orvane
