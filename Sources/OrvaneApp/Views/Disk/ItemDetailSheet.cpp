/*
 * Shows one item's details in a dialog that is laid out once, in the constructor, from a copy of
 * its row. The refusals at that moment settle which action buttons exist; afterwards updateEnabled
 * only switches those on and off as removals and jobs change. Archive, compress and uncompress
 * hand the path to the jobs model and close the sheet at once. Delete first opens a confirmation,
 * and only its accepting button starts the removal and closes the sheet.
 */
#include "OrvaneApp/Views/Disk/ItemDetailSheet.hpp"

#include "OrvaneApp/Design/EvidenceList.hpp"
#include "OrvaneApp/Design/Eyebrow.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/RiskBadge.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/Disk/FileActionRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionsView.hpp"
#include "OrvaneApp/Views/Disk/ItemDetailText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Service/StorageOverview.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

ItemDetailSheet::ItemDetailSheet(AppModel& model, BrowseRow row,
                                 std::function<void(const std::string&)> reveal, QWidget* parent)
    : QDialog(parent), model_(model), row_(std::move(row)),
      refresh_(new RefreshScheduler([this] { updateEnabled(); }, this)) {
    setObjectName(QStringLiteral("itemDetailSheet"));
    setWindowTitle(toQString(row_.item.name));
    setFixedWidth(580);
    // Bound to the member, because the parameter row has already been moved from.
    const auto& item = row_.item;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* name = new TokenLabel(toQString(item.name), uiFont(16, QFont::DemiBold), Theme::ink);
    name->setWordWrap(true);
    // Caps a wrapped name at two lines plus 2 pixels of slack: with a line spacing of 20 the label
    // is at most 42 high, so a very long name cannot push the rest of the sheet down.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    header->addWidget(name, 1);
    auto* close = new QuietButton(toQString(ItemDetailText::close));
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    stack->addLayout(header);

    auto* path =
        new TokenLabel(toQString(item.path), tokenFont(FontToken::micro), Theme::inkSecondary);
    path->setObjectName(QStringLiteral("path"));
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(path);

    auto* kind = new QHBoxLayout;
    kind->setSpacing(8);
    kind->addWidget(new RiskBadge(row_.classification.risk));
    kind->addWidget(new TokenLabel(toQString(itemTitle(row_.classification)),
                                   uiFont(13, QFont::Medium), Theme::ink));
    kind->addStretch(1);
    stack->addLayout(kind);

    // Only this copy gets the scan date worked out from the scanned roots; row_ keeps the item's
    // own. Without an overview the item's own date is shown.
    BrowseRow shown = row_;
    if (const auto& overview = model_.index().overview()) {
        shown.item.scannedAt = lastScanOf(item.path, item.scannedAt, overview->scannedRoots);
    }
    for (const auto& [key, value] : itemDetailRows(shown, TimeText::shortDateAndTime)) {
        auto* line = new KeyValueRow(toQString(key), toQString(value));
        // The visible key is part of the object name, as in "row-On disk", so rewording a key also
        // renames its widget for whoever looks it up.
        line->setObjectName(QStringLiteral("row-") + toQString(key));
        stack->addWidget(line);
    }
    stack->addWidget(new Eyebrow(toQString(ItemDetailText::why)));
    if (!row_.classification.evidence.empty()) {
        stack->addWidget(new EvidenceList(row_.classification.evidence));
    } else {
        auto* none =
            new TokenLabel(toQString(ItemDetailText::noRule), uiFont(12), Theme::inkSecondary);
        none->setObjectName(QStringLiteral("noRule"));
        none->setWordWrap(true);
        stack->addWidget(none);
    }

    auto* actions = new QHBoxLayout;
    reveal_ = new QuietButton(toQString(ItemDetailText::reveal));
    reveal_->setObjectName(QStringLiteral("reveal"));
    // Path and callback are captured by value, so the click depends on no local of this
    // constructor. An empty callback makes the click do nothing, and unlike the other actions
    // revealing leaves the sheet open.
    connect(reveal_, &QAbstractButton::clicked, this, [reveal, path = item.path] {
        if (reveal) {
            reveal(path);
        }
    });
    actions->addWidget(reveal_);
    actions->addStretch(1);
    // Judged once for the life of the sheet. A refused action gets no button and its pointer stays
    // null, which is why updateEnabled tests each pointer before using it.
    const auto refusals = itemRefusals(row_, model_);
    if (!refusals.archive) {
        archive_ = new QuietButton(toQString(FileActionText::archive));
        archive_->setObjectName(QStringLiteral("archive"));
        archive_->setToolTip(toQString(FileActionText::archiveTip));
        connect(archive_, &QAbstractButton::clicked, this, [this] {
            model_.jobs().archive({row_.item.path}, ActionArea::disk);
            accept();
        });
        actions->addWidget(archive_);
    }
    // Uncompress does not depend on the refusals: it is offered when the path is a file that is
    // compressed now. The kind is tested first, so folders are never asked about and never get the
    // button.
    if (item.kind == ItemKind::file && InPlaceCompression::isCompressed(item.path)) {
        uncompress_ = new QuietButton(toQString(ItemDetailText::uncompress));
        uncompress_->setObjectName(QStringLiteral("uncompress"));
        uncompress_->setToolTip(toQString(ItemDetailText::uncompressTip));
        connect(uncompress_, &QAbstractButton::clicked, this, [this] {
            model_.jobs().undoCompression({row_.item.path}, ActionArea::disk);
            accept();
        });
        actions->addWidget(uncompress_);
    }
    if (!refusals.compress) {
        compress_ = new QuietButton(toQString(FileActionText::compress));
        compress_->setObjectName(QStringLiteral("compress"));
        connect(compress_, &QAbstractButton::clicked, this, [this] {
            model_.jobs().compress({row_.item.path}, ActionArea::disk);
            accept();
        });
        actions->addWidget(compress_);
    }
    if (!refusals.remove) {
        delete_ = new QuietButton(toQString(ItemDetailText::deleteEllipsis));
        delete_->setObjectName(QStringLiteral("delete"));
        connect(delete_, &QAbstractButton::clicked, this, &ItemDetailSheet::confirmDelete);
        actions->addWidget(delete_);
    }
    stack->addLayout(actions);

    // These three signals cover what updateEnabled reads: the paths being removed, the archive job
    // and the compression job. A new input there needs its own signal here.
    refresh_->follow(&model_.removals(), &CleanupRemovals::removingPathsDidChange);
    refresh_->follow(&model_.jobs(), &JobsModel::archiveJobDidChange);
    refresh_->follow(&model_.jobs(), &JobsModel::compressionJobDidChange);
    // Buttons start out enabled, and a job may already be running when the sheet opens, so the
    // first state is set directly instead of waiting for a signal.
    updateEnabled();
}

// Two conditions are combined: whether a job holds this very item, which disables every action but
// reveal, and whether the job kind is already working on something else. Compress and uncompress
// share one job state. Example: while another file is being compressed and nothing is archived,
// both of them are disabled, but archive and delete stay usable.
void ItemDetailSheet::updateEnabled() {
    const auto& archive = model_.jobs().archiveJob();
    const auto& compress = model_.jobs().compressionJob();
    const bool busy = isBusy(row_.item.path, model_.removals().removingPaths(), archive, compress);
    if (archive_ != nullptr) {
        archive_->setEnabled(!archive.working && !busy);
    }
    if (uncompress_ != nullptr) {
        uncompress_->setEnabled(!compress.working && !busy);
    }
    if (compress_ != nullptr) {
        compress_->setEnabled(!compress.working && !busy);
    }
    if (delete_ != nullptr) {
        delete_->setEnabled(!busy);
    }
}

void ItemDetailSheet::confirmDelete() {
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("deleteConfirmation"));
    // The box deletes itself when closed, and confirmation_, being a QPointer, then turns null
    // without further code.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(deleteTitle(row_.item.name)));
    dialog->setInformativeText(toQString(deleteMessage(row_, model_.removalPolicy().home())));
    auto* move = dialog->addButton(toQString(DiskText::moveToQuarantine), QMessageBox::AcceptRole);
    move->setObjectName(QStringLiteral("moveToQuarantine"));
    // This button needs no handler: a click on it closes the message box, and nothing is removed.
    dialog->addButton(toQString(DiskText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // The removal starts only here. accept() then closes the sheet, as its item is on the way to
    // the quarantine.
    connect(move, &QAbstractButton::clicked, this, [this] {
        model_.removals().removePaths({row_.item.path}, row_.item.name, ActionArea::disk);
        accept();
    });
    confirmation_ = dialog;
    // open() returns at once instead of running a nested event loop, so the answer arrives through
    // the connection above, which must be made before this call.
    dialog->open();
}

} // namespace orvane
