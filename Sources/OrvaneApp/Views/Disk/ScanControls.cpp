/*
 * Draws the scan row from the index model, once at construction and again when one of the followed
 * signals comes through the refresh scheduler. Clicks go the other way: they start or cancel a
 * scan on the model and leave the widgets alone, so the row changes only when the model reports
 * back. The members that change are just pointers to the current widgets, which a rebuild
 * replaces.
 */
#include "OrvaneApp/Views/Disk/ScanControls.hpp"

#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

QString lastScanText(Date date) {
    return QString::fromUtf8(DiskText::lastScan) + toQString(TimeText::shortDateAndTime(date));
}

} // namespace

ScanControls::ScanControls(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)) {
    setObjectName(QStringLiteral("scanControls"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const auto change : {&IndexModel::scanningDidChange, &IndexModel::progressDidChange,
                              &IndexModel::scanKindDidChange, &IndexModel::overviewDidChange,
                              &IndexModel::scanMessageDidChange}) {
        refresh_->follow(&model_.index(), change);
    }
    // The signals report changes only, so the state at construction has to be drawn here.
    rebuild();
}

void ScanControls::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    design::clearLayout(*layout, design::RowWidgets::deleteNow);
    // These point at widgets that were just cleared away, and the code below sets them only for
    // the parts it builds, so without the reset they could dangle.
    panel_ = nullptr;
    buttons_.clear();
    message_ = nullptr;

    const IndexModel& index = model_.index();
    if (index.scanning()) {
        const auto& progress = index.progress();
        ProgressPanel::Content content;
        content.title = toQString(scanProgressTitle(index.scanKind()));
        content.detail =
            toQString(scanProgressDetail(progress, groupedNumber(progress.itemsScanned)));
        content.subdetail =
            toQString(PathUtil::abbreviate(progress.currentPath, model_.removalPolicy().home()));
        content.figure = toQString(Format::bytes(progress.bytesAllocated));
        auto* cancel = new QuietButton(QString::fromUtf8(DiskText::cancelScan));
        cancel->setObjectName(QStringLiteral("cancelScan"));
        connect(cancel, &QAbstractButton::clicked, this, [this] {
            // The task is looked up at the click instead of being captured with the button, so the
            // click reaches the model's current task; without one it does nothing.
            if (const auto& task = model_.index().scanTask()) {
                task->cancel();
            }
        });
        panel_ = new ProgressPanel(content, cancel);
        panel_->setObjectName(QStringLiteral("scanProgress"));
        layout->addWidget(panel_);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        for (const auto kind : scanRowKinds) {
            const auto style = kind == ScanKind::quick ? ButtonStyle::primary : ButtonStyle::quiet;
            // The label is dereferenced unchecked, so a kind listed in scanRowKinds must have one;
            // a tip is optional.
            auto* button = new StyledButton(style, toQString(*scanButtonLabel(kind)));
            button->setObjectName(
                QStringLiteral("scan-") +
                QString::fromLatin1(rawValue(kind).data(),
                                    static_cast<qsizetype>(rawValue(kind).size())));
            if (const auto tip = scanButtonTip(kind)) {
                button->setToolTip(toQString(*tip));
            }
            connect(button, &QAbstractButton::clicked, this,
                    [this, kind] { model_.index().startScan(kind); });
            row->addWidget(button);
            buttons_.push_back(button);
        }
        row->addStretch(1);
        // The date is left out until there is an overview with a last scan; the stretch before it
        // keeps it at the right edge.
        if (index.overview() && index.overview()->lastScan) {
            auto* last = new TokenLabel(lastScanText(*index.overview()->lastScan),
                                        tokenFont(FontToken::micro), Theme::inkTertiary);
            last->setObjectName(QStringLiteral("lastScan"));
            row->addWidget(last);
        }
        // The buttons were made without a parent; adding the row to this widget's layout makes
        // them its children.
        layout->addLayout(row);
    }
    // This stands outside both branches, so a message can also appear under the progress of a
    // running scan.
    if (index.scanMessage()) {
        message_ = new TokenLabel(toQString(*index.scanMessage()), uiFont(11), Theme::inkSecondary);
        message_->setObjectName(QStringLiteral("scanMessage"));
        message_->setWordWrap(true);
        layout->addWidget(message_);
    }
}

} // namespace orvane
