/*
 * Builds the Battery page once and then changes it along two paths. Signals from the models lead
 * through the RefreshScheduler to refresh(), which rewrites the subtitle, the notice, the trend
 * line, the facts strip, the energy users and the details. A chosen range leads through setRange()
 * to load(), whose result reaches showHistory(), which replaces both charts and schedules a
 * refresh. The paths meet in charge_: showHistory() stores the samples there and refresh() works
 * out the trend from them.
 */
#include "OrvaneApp/Views/Battery/BatteryView.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/NoticeSlot.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/RankedBars.hpp"
#include "OrvaneApp/Design/TimeSeriesChart.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Battery/BatteryText.hpp"
#include "OrvaneApp/Views/Battery/ChargeControlCard.hpp"
#include "OrvaneApp/Views/OutcomeNotice.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

// Installs the layout on `widget`, which must not have one yet. The zero margins replace those of
// the style, so a caller that wants space around the parts sets it afterwards, as factCell() does.
QVBoxLayout* stacked(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A place whose one child is replaced on every rebuild.
QWidget* slot(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    stacked(widget, 0);
    return widget;
}

// Deleting a widget also takes it out of its layout, so the slot holds just `content` afterwards.
// Only direct children are listed, because deeper ones are deleted with their parents and would
// otherwise be deleted twice. `content` must not be in the slot already, or it would be gone
// before it is added.
void replaceContent(QWidget* slot, QWidget* content) {
    qDeleteAll(slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    content->setParent(slot);
    slot->layout()->addWidget(content);
}

TokenLabel* note(const QString& text, double size, DynamicColour colour, QWidget* parent) {
    auto* label = new TokenLabel(text, uiFont(size), colour, parent);
    label->setWordWrap(true);
    return label;
}

// One cell of the facts strip, read as one element by assistive technologies.
QWidget* factCell(const BatteryFact& fact, QWidget* parent) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("fact"));
    // Joins the four texts into one phrase, for example "Cycles, 212 of 1000, Rated by the maker".
    cell->setAccessibleName(
        toQString(fact.title + ", " + fact.value + " " + fact.unit + ", " + fact.caption));
    auto* layout = stacked(cell, 3);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(new TokenLabel(toQString(fact.title), uiFont(12), Theme::inkSecondary, cell));
    auto* figure = new QHBoxLayout;
    figure->setSpacing(3);
    auto* value =
        new TokenLabel(toQString(fact.value), uiFont(22, QFont::DemiBold), Theme::ink, cell);
    value->setObjectName(QStringLiteral("factValue"));
    // Figure and unit differ in size, 22 against 12, so they are aligned on their baseline to read
    // as one line. The stretch after them keeps the pair together at the leading edge.
    figure->addWidget(value, 0, Qt::AlignBaseline);
    auto* unit =
        new TokenLabel(toQString(fact.unit), uiFont(12, QFont::Medium), Theme::inkSecondary, cell);
    unit->setObjectName(QStringLiteral("factUnit"));
    figure->addWidget(unit, 0, Qt::AlignBaseline);
    figure->addStretch(1);
    layout->addLayout(figure);
    auto* caption = new TokenLabel(toQString(fact.caption), uiFont(11.5), Theme::inkTertiary, cell);
    caption->setObjectName(QStringLiteral("factCaption"));
    layout->addWidget(caption);
    return cell;
}

// The period depends on the clock and the range, not on the samples, so a chart spans the whole
// range even when the history covers only part of it.
ClosedRange periodEndingAt(Date now, HistoryRange range) {
    return {now.secondsSince1970 - seconds(range), now.secondsSince1970};
}

} // namespace

BatteryView::BatteryView(AppModel& model, QWidget* parent)
    : Page(parent), model_(model), refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("batteryView"));

    header_ = new PageHeader(QString::fromUtf8(BatteryText::title), QString());
    header_->setObjectName(QStringLiteral("batteryHeader"));
    std::vector<QString> rangeLabels;
    // The segments are made in the order of offeredRanges, so the index the picker reports is also
    // the position in that array. rangeIndex() goes the other way, and both break if the labels
    // are ordered differently.
    for (const auto range : offeredRanges) {
        rangeLabels.push_back(toQString(label(range)));
    }
    rangePicker_ =
        new SegmentedPicker(QString::fromUtf8(BatteryText::rangeLabel), rangeLabels, header_);
    rangePicker_->setObjectName(QStringLiteral("rangePicker"));
    rangePicker_->setCurrent(rangeIndex(range_));
    connect(rangePicker_, &SegmentedPicker::chosen, this,
            [this](int index) { setRange(offeredRanges[static_cast<std::size_t>(index)]); });
    header_->trailing().addWidget(rangePicker_, 0, Qt::AlignVCenter);
    sections().addWidget(header_);

    NoticeView::Content noBattery;
    noBattery.kind = NoticeKind::unsupported;
    noBattery.title = QString::fromUtf8(BatteryText::noBatteryTitle);
    noBattery.message = QString::fromUtf8(BatteryText::noBatteryMessage);
    noBattery_ = new NoticeView(std::move(noBattery), &column());
    noBattery_->setObjectName(QStringLiteral("noBatteryNotice"));
    sections().addWidget(noBattery_);

    // Holds everything that makes sense only with a battery, so that refresh() can show or hide it
    // as a whole, opposite to noBattery_.
    present_ = new QWidget(&column());
    present_->setObjectName(QStringLiteral("batteryContent"));
    auto* parts = stacked(present_, Page::sectionSpacing);
    noticeSlot_ = new design::NoticeSlot(present_);
    noticeSlot_->setObjectName(QStringLiteral("noticeSlot"));
    parts->addWidget(noticeSlot_);
    chargeCard_ = new ChargeControlCard(model_, present_);
    parts->addWidget(chargeCard_);

    auto* histories = new QHBoxLayout;
    histories->setSpacing(20);
    chargeHistory_ = new Card(QString(), 20, present_);
    chargeHistory_->setObjectName(QStringLiteral("chargeHistoryCard"));
    // Not added to a layout here: showHistory() places it below the chart, and does so again each
    // time the chart is replaced.
    trend_ = new TokenLabel(QString(), uiFont(10), Theme::inkTertiary, chargeHistory_);
    trend_->setObjectName(QStringLiteral("trendLine"));
    trend_->setWordWrap(true);
    powerHistory_ = new Card(QString::fromUtf8(BatteryText::powerTitle), 20, present_);
    powerHistory_->setObjectName(QStringLiteral("powerHistoryCard"));
    // Equal stretch gives both cards the same width, and the alignment at the top lets each keep
    // its own height.
    histories->addWidget(chargeHistory_, 1, Qt::AlignTop);
    histories->addWidget(powerHistory_, 1, Qt::AlignTop);
    parts->addLayout(histories);

    stripSlot_ = slot(QStringLiteral("factsStrip"), present_);
    parts->addWidget(stripSlot_);

    auto* usage = new QHBoxLayout;
    usage->setSpacing(20);
    energyCard_ = new Card(QString::fromUtf8(BatteryText::energyTitle), 20, present_);
    energyCard_->setObjectName(QStringLiteral("energyCard"));
    auto* all = new LinkButton(QString::fromUtf8(BatteryText::allInActivity), uiFont(12));
    all->setObjectName(QStringLiteral("allInActivity"));
    PointerOnHover::attach(*all);
    connect(all, &QAbstractButton::clicked, this, [this] { model_.go(AppSection::activity, 0); });
    energyCard_->setTrailing(all);
    energySlot_ = slot(QStringLiteral("energyUsers"), energyCard_);
    // The card's content keeps its natural width unless a part asks for more.
    energySlot_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    energyCard_->content().addWidget(energySlot_);
    auto* details = new Card(QString::fromUtf8(BatteryText::detailsTitle), 20, present_);
    details->setObjectName(QStringLiteral("detailsCard"));
    // With a fixed width here and the only stretch on the energy card, that card takes up every
    // change in the window's width.
    details->setFixedWidth(330);
    detailsSlot_ = slot(QStringLiteral("details"), details);
    details->content().addWidget(detailsSlot_);
    usage->addWidget(energyCard_, 1, Qt::AlignTop);
    usage->addWidget(details, 0, Qt::AlignTop);
    parts->addLayout(usage);
    sections().addWidget(present_);
    sections().addStretch(1);

    // Each model value that refresh() reads has its signal followed here: the snapshot, the charge
    // limit, the service state, the capabilities and the outcomes. A further value read there
    // needs its signal too, or the page would show an old one until another signal happens to
    // come.
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeConfigDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeStateDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::capabilitiesDidChange);
    refresh_->follow(&model_.outcomes(), &OutcomeLog::lastActionsDidChange);
    // Called directly so that the page shows the present values without waiting for a first
    // signal. charge_ is still empty at this point, so the trend line can only give its hint;
    // load() then brings up the charts.
    refresh();
    load();
}

// Gives -1 for a range that the picker does not offer. rangeButton() and setRange() test for it
// before they use the index.
int BatteryView::rangeIndex(HistoryRange range) {
    const auto offered = std::find(offeredRanges.begin(), offeredRanges.end(), range);
    return offered == offeredRanges.end() ? -1 : static_cast<int>(offered - offeredRanges.begin());
}

QAbstractButton* BatteryView::rangeButton(HistoryRange range) const {
    const int index = rangeIndex(range);
    return index < 0 ? nullptr : rangePicker_->segment(index);
}

void BatteryView::setRange(HistoryRange range) {
    const int index = rangeIndex(range);
    if (index < 0 || range == range_) {
        return;
    }
    // Must be set before load(), which reads range_ for the length of the request and for the
    // card's title. The picker is set as well, because a call may come from code and not from a
    // click.
    range_ = range;
    rangePicker_->setCurrent(index);
    load();
}

void BatteryView::refresh() {
    const auto& battery = model_.live().snapshot().battery;
    // Any state other than Running counts as no service, and batteryStatus() then leaves the limit
    // out of the sentence.
    const bool running =
        std::holds_alternative<ChargeControlState::Running>(model_.charge().chargeState().value);
    header_->subtitleLabel()->setText(
        toQString(batteryStatus(battery, model_.charge().chargeConfig().limit, running)));
    rangePicker_->setVisible(battery.isPresent);
    noBattery_->setVisible(!battery.isPresent);
    present_->setVisible(battery.isPresent);
    // The hidden parts keep their former content. When a later snapshot reports a battery,
    // refresh() gets past this point and rebuilds them.
    if (!battery.isPresent) {
        return;
    }
    noticeSlot_->present(areaOutcomeNotice(model_.outcomes(), ActionArea::battery),
                         QStringLiteral("lastActionNotice"));
    // The samples are those of the last load, but the state is the current one. Plugging in the
    // adapter therefore turns the estimate back into the hint without a new load.
    const auto trend = dischargeTrend(charge_, battery.state);
    trend_->setText(toQString(trend.text));
    trend_->setFont(uiFont(trend.estimated ? 11 : 10));
    trend_->setColourToken(trend.estimated ? Theme::inkSecondary : Theme::inkTertiary);
    // The three make functions return widgets without a parent. replaceContent() gives each one
    // its slot as parent, and the next refresh deletes it there.
    replaceContent(stripSlot_, makeStrip());
    replaceContent(energySlot_, makeEnergyUsers());
    replaceContent(detailsSlot_, makeDetails());
}

void BatteryView::load() {
    ++loads_;
    HistoryRequest request;
    // The order matters: the callback below takes series[0] of the result as the charge and
    // series[1] as the power.
    request.series = {{"battery.percent", {}}, {"battery.power", {}}};
    request.span = seconds(range_);
    if (chargeChart_ == nullptr) {
        showHistory({}, {}); // the charts' frames show at once, empty until the history arrives
    }
    chargeHistory_->titleLabel()->setText(toQString(chargeCardTitle(label(range_))));
    // A newer range supersedes the load under way; the charts keep their last values meanwhile.
    loading_.cancel();
    // The handle is kept so that the next load() can cancel this one. Otherwise a slow answer for
    // a former range could arrive after the newer one and be drawn over the wrong period.
    loading_ = model_.loadHistory(std::move(request), this, [this](HistoryResult result) {
        showHistory(std::move(result.series[0]), std::move(result.series[1]));
    });
}

// Builds new charts for every result. The samples move into the members first, because refresh()
// needs charge_ long after this call has ended. Both charts get the same period, so their time
// axes match.
void BatteryView::showHistory(std::vector<SamplePoint> charge, std::vector<SamplePoint> power) {
    charge_ = std::move(charge);
    power_ = std::move(power);
    const auto period = periodEndingAt(model_.clock().now(), range_);

    // Deleting the old chart also removes it from the card's layout. Before the first history the
    // pointer is null, as load() tests, and the delete does nothing.
    delete chargeChart_;
    chargeHistory_->titleLabel()->setText(toQString(chargeCardTitle(label(range_))));
    TimeSeriesChart::Options chargeOptions;
    chargeOptions.unit = QStringLiteral("%");
    // Charge always lies between 0 and 100, so its axis is fixed and charts of different ranges
    // can be compared. The power chart sets no such domain, as its values run above and below zero
    // without fixed ends.
    chargeOptions.yDomain = ClosedRange{0, 100};
    chargeOptions.height = 170;
    chargeOptions.xDomain = period;
    chargeChart_ = new TimeSeriesChart(
        {ChartSeries{QString::fromUtf8(BatteryText::chargeSeries), charge_, Theme::series[0]}},
        chargeOptions, chargeHistory_);
    chargeChart_->setObjectName(QStringLiteral("chargeChart"));
    // addWidget() appends, so the line is taken out and added again after the new chart to stay
    // below it. On the first call it is in no layout yet and the removal does nothing.
    chargeHistory_->content().removeWidget(trend_);
    chargeHistory_->content().addWidget(chargeChart_);
    chargeHistory_->content().addWidget(trend_);

    delete powerChart_;
    // No member keeps the note, so the old one is found by the object name given to its successor
    // below. Without this, every load would leave one more copy of the sentence in the card.
    qDeleteAll(powerHistory_->findChildren<TokenLabel*>(QStringLiteral("powerNote")));
    TimeSeriesChart::Options powerOptions;
    powerOptions.unit = QStringLiteral(" W");
    // The sign is kept, unlike in the facts strip: -8.53 becomes "-8.5", which the note under the
    // chart explains.
    powerOptions.format = [](double value) { return QString::asprintf("%.1f", value); };
    powerOptions.height = 170;
    powerOptions.xDomain = period;
    powerChart_ = new TimeSeriesChart(
        {ChartSeries{QString::fromUtf8(BatteryText::powerSeries), power_, Theme::series[1]}},
        powerOptions, powerHistory_);
    powerChart_->setObjectName(QStringLiteral("powerChart"));
    powerHistory_->content().addWidget(powerChart_);
    auto* powerNote =
        note(QString::fromUtf8(BatteryText::powerNote), 11, Theme::inkTertiary, powerHistory_);
    powerNote->setObjectName(QStringLiteral("powerNote"));
    powerHistory_->content().addWidget(powerNote);
    // The trend line still shows the result for the former samples until a refresh works it out
    // from the new charge_.
    refresh_->schedule();
}

QWidget* BatteryView::makeStrip() {
    auto* strip = new GlassSurface(18, Theme::glass, false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto facts = batteryFacts(model_.live().snapshot().battery);
    for (std::size_t index = 0; index < facts.size(); ++index) {
        if (index > 0) {
            auto* divider = new QWidget(strip);
            auto* padding = stacked(divider, 0);
            padding->setContentsMargins(0, 14, 0, 14);
            padding->addWidget(new Divider(Qt::Vertical, divider));
            row->addWidget(divider);
        }
        row->addWidget(factCell(facts[index], strip), 1);
    }
    return strip;
}

// Returns either a single sentence or the bars with their note. The note qualifies the figures, so
// it is left out when there are none.
QWidget* BatteryView::makeEnergyUsers() {
    const auto users = energyUsers(model_.live().snapshot().apps);
    if (users.empty()) {
        auto* empty =
            new TokenLabel(toQString(energyUsersEmptyText(model_.systemFacts().capabilities())),
                           uiFont(12), Theme::inkTertiary);
        empty->setObjectName(QStringLiteral("energyEmpty"));
        // The card shares a row with the details: in a narrow window the sentence wraps.
        empty->setWordWrap(true);
        return empty;
    }
    auto* list = new QWidget;
    auto* layout = stacked(list, 10);
    std::vector<RankedBars::Row> rows;
    for (const auto& user : users) {
        rows.push_back({toQString(user.name), toQString(user.name), user.milliwatts,
                        toQString(user.display), std::nullopt});
    }
    auto* bars = new RankedBars(std::move(rows), Theme::series[0], std::nullopt, {}, list);
    bars->setObjectName(QStringLiteral("energyBars"));
    layout->addWidget(bars);
    layout->addWidget(
        note(QString::fromUtf8(BatteryText::energyNote), 11, Theme::inkTertiary, list));
    return list;
}

// Takes the lines in the order batteryDetails() gives them, so a line added there appears here
// without a change. A reason for not charging makes a sixth row above the note.
QWidget* BatteryView::makeDetails() {
    auto* list = new QWidget;
    auto* layout = stacked(list, 8);
    for (const auto& detail : batteryDetails(model_.live().snapshot().battery)) {
        layout->addWidget(
            new KeyValueRow(toQString(detail.key), toQString(detail.value), false, list));
    }
    layout->addWidget(
        note(QString::fromUtf8(BatteryText::detailsNote), 11, Theme::inkTertiary, list));
    return list;
}

} // namespace orvane
