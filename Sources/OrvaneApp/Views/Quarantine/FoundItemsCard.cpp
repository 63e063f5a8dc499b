/*
 * Turns the model's list of found items into one row each, and clicks on those rows into restore
 * requests. The constructor builds the fixed frame once and follows two model signals; rebuild()
 * then copies the list and redoes title, message and rows. Both buttons end in restoreFound,
 * without a folder for the recorded place and with one for a picked folder. A click does not touch
 * the rows itself: they change when a rebuild reads the model again.
 */
#include "OrvaneApp/Views/Quarantine/FoundItemsCard.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Applications/Hairline.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

// The callback given to refresh_ uses card_, message_ and rowsLayout_, which are initialised after
// it, so it must not run before the constructor body.
FoundItemsCard::FoundItemsCard(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      card_(new Card(QString(), 22)),
      message_(new TokenLabel(QString(), uiFont(11), Theme::inkSecondary)),
      rowsLayout_(new QVBoxLayout) {
    setObjectName(QStringLiteral("foundItemsCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);
    message_->setObjectName(QStringLiteral("foundMessage"));
    message_->setWordWrap(true);
    card_->content().addWidget(message_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    card_->content().addLayout(rowsLayout_);
    refresh_->follow(&model_.quarantine(), &QuarantineModel::foundInQuarantineDidChange);
    // A row's buttons get their enabled state when the row is made, so a change of the working
    // state has to rebuild the rows as well.
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    rebuild();
}

QString FoundItemsCard::messageText() const {
    return message_->text();
}

// The layout alternates rows and hairlines, so two items give four entries; the object name picks
// out the two rows.
std::vector<QWidget*> FoundItemsCard::rows() const {
    std::vector<QWidget*> found;
    for (int index = 0; index < rowsLayout_->count(); ++index) {
        QWidget* widget = rowsLayout_->itemAt(index)->widget();
        if (widget != nullptr && widget->objectName() == QStringLiteral("foundRow")) {
            found.push_back(widget);
        }
    }
    return found;
}

void FoundItemsCard::rebuild() {
    // Keeping a copy lets items() go on matching the drawn rows until the next rebuild.
    items_ = model_.quarantine().foundInQuarantine();
    setVisible(!items_.empty());
    std::int64_t bytes = 0;
    for (const auto& item : items_) {
        // A negative size counts as 0, so sizes of 4096, -1 and 8192 add up to 12288.
        bytes += std::max<std::int64_t>(item.allocatedSize, 0);
    }
    card_->titleLabel()->setText(toQString(QuarantineText::foundTitle(items_.size())));
    message_->setText(toQString(QuarantineText::foundMessage(items_.size(), bytes)));
    // The rows are appended below, so the old ones have to go first or each item would be listed
    // twice.
    design::clearLayout(*rowsLayout_, design::RowWidgets::deleteNow);
    for (const auto& item : items_) {
        rowsLayout_->addWidget(makeRow(item));
        rowsLayout_->addWidget(new Hairline);
    }
}

QWidget* FoundItemsCard::makeRow(const UnjournalledItem& item) {
    const bool working = model_.actionGate().working();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("foundRow"));
    row->setAccessibleName(toQString(item.restoreName()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // An item without a title is shown under its restore name, which is also the row's accessible
    // name in either case.
    auto* name = new ElidedLabel(toQString(item.title.empty() ? item.restoreName() : item.title),
                                 uiFont(12.5), Theme::ink);
    name->setObjectName(QStringLiteral("foundName"));
    auto* place = new ElidedLabel(
        toQString(QuarantineText::foundPlace(
            item.originalPath ? std::optional(PathUtil::abbreviate(*item.originalPath,
                                                                   model_.removalPolicy().home()))
                              : std::nullopt)),
        tokenFont(FontToken::micro), Theme::inkSecondary);
    place->setObjectName(QStringLiteral("foundPlace"));
    texts->addWidget(name);
    texts->addWidget(place);
    layout->addLayout(texts, 1);
    auto* size =
        new TokenLabel(toQString(Format::bytes(std::max<std::int64_t>(item.allocatedSize, 0))),
                       uiFont(12), Theme::ink);
    size->setFixedWidth(80);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(size);
    // Without a recorded path there is no place to go back to, so such a row offers just the
    // folder button below.
    if (item.originalPath) {
        auto* back = new QuietButton(QString::fromUtf8(QuarantineText::putBack));
        back->setObjectName(QStringLiteral("foundPutBack"));
        back->setEnabled(!working);
        // The key is captured by value because item refers into items_, which the next rebuild
        // replaces.
        connect(back, &QAbstractButton::clicked, this, [this, key = item.key()] {
            model_.quarantine().restoreFound({key}, std::nullopt);
        });
        layout->addWidget(back);
    }
    auto* into = new QuietButton(QString::fromUtf8(QuarantineText::putBackInFolder));
    into->setObjectName(QStringLiteral("foundPutBackIn"));
    into->setEnabled(!working);
    connect(into, &QAbstractButton::clicked, this, [this, item] { chooseFolder(item); });
    layout->addWidget(into);
    return row;
}

// Returns as soon as the dialog is open; the restore happens later, in the fileSelected handler.
// Cancelling does not emit that signal, so nothing is restored then.
void FoundItemsCard::chooseFolder(const UnjournalledItem& item) {
    // The dialog belongs to the card and not to a row, so it stays open when a rebuild replaces
    // the rows.
    auto* dialog = new QFileDialog(this, QString::fromUtf8(QuarantineText::chooseFolderTitle),
                                   toQString(model_.removalPolicy().home()));
    dialog->setObjectName(QStringLiteral("foundFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, key = item.key()](const QString& folder) {
                if (!folder.isEmpty()) {
                    model_.quarantine().restoreFound({key}, folder.toStdString());
                }
            });
    // The dialog deletes itself on closing, and the QPointer then becomes null by itself.
    folderDialog_ = dialog;
    dialog->open();
}

} // namespace orvane
