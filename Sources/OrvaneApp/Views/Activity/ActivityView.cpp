/*
 * Builds the Activity page once in the constructor and afterwards changes it along separate paths.
 * Model signals go through the scheduler to refresh(), which rewrites the headline, the tab labels
 * and the notice and leaves the other widgets alone. The pickers call setTab() and setRange(),
 * which store the choice and pass it on. The metric strip announces a change of its expanded card,
 * and showDetail() matches the history below to it. The detail and the tab content are replaced
 * while the page lives, so both are held in QPointers, which turn null when their widget is
 * deleted.
 */
#include "OrvaneApp/Views/Activity/ActivityView.hpp"

#include "OrvaneApp/Design/NoticeSlot.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Activity/ActivityText.hpp"
#include "OrvaneApp/Views/Activity/MetricDetail.hpp"
#include "OrvaneApp/Views/Activity/MetricStrip.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanel.hpp"
#include "OrvaneApp/Views/Activity/ProcessList.hpp"
#include "OrvaneApp/Views/OutcomeNotice.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"

#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// The screen offers the first three ranges: hour, day and week.
constexpr std::array<HistoryRange, 3> offeredRanges{HistoryRange::hour, HistoryRange::day,
                                                    HistoryRange::week};

// showDetail() and showTab() add their content through layout(), so a slot needs its layout from
// the start. Without margins the content lines up with the page's other sections.
QWidget* slot(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

} // namespace

// The scheduler's callback uses the header, the tab picker and the notice slot, so all of them are
// built before the first signal is followed and before refresh() is called.
ActivityView::ActivityView(AppModel& model, QWidget* parent)
    : Page(parent), model_(model), refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("activityView"));
    // The screen has just appeared: a pending request for this section opens its tab.
    if (const auto request = model_.tabRequest();
        request && request->section == AppSection::activity) {
        model_.tabRequestTaken();
        // Written directly rather than through setTab(), which needs the picker and the tab slot
        // that are built further down. A request for another section is not marked as taken here.
        tab_ = request->tab;
    }

    header_ = new PageHeader(QString::fromUtf8(ActivityText::title), QString());
    header_->setObjectName(QStringLiteral("activityHeader"));
    tabPicker_ = new SegmentedPicker(
        QStringLiteral("View"),
        {QString::fromUtf8(ActivityText::processes), QStringLiteral("Limits")}, header_);
    tabPicker_->setCurrent(tab_);
    tabPicker_->setObjectName(QStringLiteral("tabPicker"));
    std::vector<QString> rangeLabels;
    for (const auto range : offeredRanges) {
        rangeLabels.push_back(toQString(label(range)));
    }
    rangePicker_ = new SegmentedPicker(QStringLiteral("Range"), rangeLabels, header_);
    rangePicker_->setObjectName(QStringLiteral("rangePicker"));
    rangePicker_->setToolTip(QString::fromUtf8(ActivityText::rangeToolTip));
    header_->trailing().setSpacing(10);
    header_->trailing().addWidget(tabPicker_, 0, Qt::AlignVCenter);
    header_->trailing().addWidget(rangePicker_, 0, Qt::AlignVCenter);
    sections().addWidget(header_);

    noticeSlot_ = new design::NoticeSlot(&column());
    noticeSlot_->setObjectName(QStringLiteral("noticeSlot"));
    sections().addWidget(noticeSlot_);
    strip_ = new MetricStrip(model_, range_, &column());
    sections().addWidget(strip_);
    detailSlot_ = slot(QStringLiteral("detailSlot"), &column());
    sections().addWidget(detailSlot_);
    tabSlot_ = slot(QStringLiteral("tabSlot"), &column());
    sections().addWidget(tabSlot_);
    sections().addStretch(1);

    // Connected after the picker received its starting tab, so that setting it cannot lead into
    // setTab() before there is a slot to fill.
    connect(tabPicker_, &SegmentedPicker::chosen, this, &ActivityView::setTab);
    // The picker's labels were made from offeredRanges in the same order, so its index leads
    // straight back to the range: index 1 is the day.
    connect(rangePicker_, &SegmentedPicker::chosen, this,
            [this](int index) { setRange(offeredRanges[static_cast<std::size_t>(index)]); });
    connect(strip_, &MetricStrip::expandedDidChange, this, &ActivityView::showDetail);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh_->follow(&model_.policies(), &PolicyModel::cpuLimitsDidChange);
    refresh_->follow(&model_.policies(), &PolicyModel::activePoliciesDidChange);
    refresh_->follow(&model_.outcomes(), &OutcomeLog::lastActionsDidChange);
    refresh();
    // Called directly because setTab(tab_) would return at once and leave the slot empty.
    showTab();
}

MetricDetail* ActivityView::detail() const {
    return detail_.data();
}

void ActivityView::setTab(int tab) {
    if (tab_ == tab) {
        return;
    }
    // Stored before the picker is updated: if the picker announces the change, the call that comes
    // back finds the tab already set and returns.
    tab_ = tab;
    tabPicker_->setCurrent(tab);
    showTab();
}

// A range outside offeredRanges is ignored, since the picker has no segment for it. For the week
// the iterator distance is 2, which is the segment to select.
void ActivityView::setRange(HistoryRange range) {
    const auto offered = std::find(offeredRanges.begin(), offeredRanges.end(), range);
    if (offered == offeredRanges.end() || range_ == range) {
        return;
    }
    range_ = range;
    rangePicker_->setCurrent(static_cast<int>(offered - offeredRanges.begin()));
    strip_->setRange(range);
    // Only an open detail needs telling; one opened later receives range_ in its constructor.
    if (detail_) {
        detail_->setRange(range);
    }
}

void ActivityView::refresh() {
    header_->subtitleLabel()->setText(QString::fromStdString(activityHeadline(
        model_.live().snapshot(),
        limitedAppsRunning(model_.policies().cpuLimits(), model_.live().snapshot().processes))));
    tabPicker_->setLabels(
        {QString::fromUtf8(ActivityText::processes),
         QString::fromStdString(limitsTabLabel(model_.policies().cpuLimits().size(),
                                               model_.policies().activePolicies().size()))});
    noticeSlot_->present(areaOutcomeNotice(model_.outcomes(), ActionArea::activity),
                         QStringLiteral("lastActionNotice"));
}

// Brings the detail in line with the strip. A collapsed strip removes it, the same metric keeps
// the existing widget, and a different metric replaces it. Going from one card to another passes
// through both blocks: the delete turns detail_ null, and the second test then builds the new one.
void ActivityView::showDetail() {
    const auto expanded = strip_->expanded();
    if (detail_ && (!expanded || detail_->metric() != *expanded)) {
        delete detail_.data();
    }
    if (expanded && !detail_) {
        detail_ = new MetricDetail(model_, *expanded, range_, detailSlot_);
        detailSlot_->layout()->addWidget(detail_);
    }
    detailSlot_->setVisible(detail_ != nullptr);
}

// Builds the tab's content anew on each call, so whatever the old widget held, such as a
// half-typed name, goes with it. The old content is deleted first so that the slot's layout holds
// one widget at a time.
void ActivityView::showTab() {
    if (tabContent_) {
        delete tabContent_.data();
    }
    QWidget* content = nullptr;
    if (tab_ == processesTab) {
        content = new ProcessList(model_, tabSlot_);
    } else {
        // Any index other than processesTab ends here, not just limitsTab.
        content = new PolicyPanel(model_, tabSlot_);
    }
    tabSlot_->layout()->addWidget(content);
    tabContent_ = content;
}

} // namespace orvane
