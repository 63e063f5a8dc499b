/*
 * Fills a fixed-width dialog with the details of one process and refills it whenever the live
 * snapshot or the policy protection changes. The constructor builds the header, an empty column
 * for the rows and a notice slot, subscribes the scheduler to both signals, then refreshes once so
 * that the dialog has its texts before it is shown. A refresh looks the opened process up in the
 * newest snapshot, falls back to the sample kept from the opening, and gives that one sample to
 * the row texts and to the protection check.
 */
#include "OrvaneApp/Views/Activity/ProcessDetailSheet.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/NoticeSlot.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

ProcessDetailSheet::ProcessDetailSheet(AppModel& model, ProcessSample opened, QWidget* parent)
    : QDialog(parent), model_(model), opened_(std::move(opened)),
      scheduler_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("processDetailSheet"));
    // Reads the member, since the parameter `opened` has already been moved from.
    const QString name = QString::fromStdString(opened_.name);
    setWindowTitle(name);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The title keeps the name from the moment of opening.
    auto* title = new TokenLabel(name, uiFont(16, QFont::DemiBold), Theme::ink, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    header->addWidget(title);
    exited_ = new Badge(QString::fromUtf8(ProcessDetailText::exited), Theme::inkTertiary, this);
    exited_->setObjectName(QStringLiteral("exitedBadge"));
    header->addWidget(exited_);
    header->addStretch(1);
    close_ = new QuietButton(QString::fromUtf8(ProcessDetailText::close), this);
    close_->setObjectName(QStringLiteral("closeButton"));
    // Escape closes a dialog through reject(), the same as Close.
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close_);
    column->addLayout(header);

    rowsColumn_ = new QVBoxLayout;
    rowsColumn_->setSpacing(6);
    column->addLayout(rowsColumn_);
    noticeSlot_ = new design::NoticeSlot(this);
    column->addWidget(noticeSlot_);

    scheduler_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    scheduler_->follow(&model_.policies(), &PolicyModel::protectionDidChange);
    // Has to come last: the refresh uses the badge, the rows column and the notice slot.
    refresh();
}

NoticeView* ProcessDetailSheet::protectionNotice() const {
    return noticeSlot_->notice();
}

void ProcessDetailSheet::refresh() {
    const auto live = liveProcess(opened_, model_.live().snapshot().processes);
    live_ = live.has_value();
    // `live` holds its own copy of the sample, so this reference stays valid to the end of the
    // function in both cases.
    const ProcessSample& current = live ? *live : opened_;
    exited_->setVisible(!live_);

    const auto texts = processDetailRows(current);
    // The number of rows is the same for each sample, so widgets are built on the first refresh,
    // when `rows_` is empty, and later ones just change the label texts.
    if (rows_.size() != texts.size()) {
        for (auto* row : rows_) {
            // Deleting a child widget also takes it out of its layout and parent; the stale
            // pointers are cleared below.
            delete row;
        }
        rows_.clear();
        for (const auto& text : texts) {
            auto* row = new KeyValueRow(QString::fromStdString(text.key),
                                        QString::fromStdString(text.value), text.monospaced, this);
            rowsColumn_->addWidget(row);
            rows_.push_back(row);
        }
    } else {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            // The key is renewed too, because the memory row's key depends on the sample.
            rows_[index]->keyLabel()->setText(QString::fromStdString(texts[index].key));
            rows_[index]->valueLabel()->setText(QString::fromStdString(texts[index].value));
        }
    }

    // The check for throttling: the strictest reason the engine would give.
    const auto decision =
        ProtectedProcessPolicy::evaluate(current, model_.policies().protection(), true, false);
    std::optional<NoticeView::Content> notice;
    if (!decision.isAllowed()) {
        notice.emplace();
        notice->kind = NoticeKind::info;
        notice->title = QString::fromUtf8(ProcessDetailText::protectedTitle);
        notice->message = QString::fromStdString(decision.reason().value_or(""));
    }
    // Called without a notice as well, so that one from an earlier refresh goes away once the
    // protection is lifted.
    noticeSlot_->present(notice, QStringLiteral("protectionNotice"));
}

} // namespace orvane
