/*
 * Builds one tall page of charts and small controls, many of them in more than one state, from
 * sample data made by formulas or written by hand. Each card function returns a card without a
 * parent; buildChartGallery adds the cards to the page one below the other, and from then on Qt's
 * parent chain, which ends at the returned backdrop, deletes them. Sample times count from one
 * constant, hover times are set by hand and the progress bars get a clock that stands still, so
 * that two renders can be compared.
 */
#include "OrvaneApp/Screens/ChartGallery.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/BrandMark.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Disclosure.hpp"
#include "OrvaneApp/Design/Keycap.hpp"
#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/Meter.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/RankedBars.hpp"
#include "OrvaneApp/Design/RiskBadge.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/SegmentBar.hpp"
#include "OrvaneApp/Design/Sparkline.hpp"
#include "OrvaneApp/Design/TimeSeriesChart.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Design/TreemapView.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace orvane::screens {

using namespace design;

namespace {

constexpr double start = 1'765'000'000; // a fixed moment, so the axis labels never change

// Nobody owns the layout until addLayout takes it, which also gives the widgets in it their
// parent. Zero margins leave the outer spacing to the card.
QHBoxLayout* row(int spacing = 12) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Rolled-up minutes of a processor load with a pause in the middle (the machine slept) and one
// lone sample after it.
std::vector<SamplePoint> loadWithGaps() {
    std::vector<SamplePoint> points;
    for (int minute = 0; minute < 180; ++minute) {
        // Minutes 70 to 94 get no point at all; a zero in their place would read as an idle
        // processor instead of a pause.
        if (minute >= 70 && minute < 95) {
            continue;
        }
        // From minute 150 on only minute 160 passes, 11 minutes after its neighbour at 149 and
        // with nothing behind it. Of the 180 minutes, 70 + 55 + 1 = 126 are left.
        if (minute >= 150 && minute != 160) {
            continue;
        }
        // The value stays between 15 and 61 and its bounds between 3 and 73, so the band never
        // leaves a percent scale. Minute 0 gives 35 with the bounds 27 and 45.
        const double value = 35 + 20 * std::sin(minute / 9.0) + (minute % 7);
        points.emplace_back(Date(start + minute * 60.0), value, value - 8 - (minute % 5),
                            value + 10 + (minute % 3), 30);
    }
    return points;
}

// Swings around base by at most swing over 59.5 minutes. A different phase keeps curves in one
// chart from rising and falling together. Their bounds stay empty, as only the load chart shows a
// band.
std::vector<SamplePoint> wave(double phase, double base, double swing) {
    std::vector<SamplePoint> points;
    for (int step = 0; step < 120; ++step) {
        points.emplace_back(Date(start + step * 30.0), base + swing * std::sin(step / 11.0 + phase),
                            std::nullopt, std::nullopt, 1);
    }
    return points;
}

Card* chartsCard() {
    auto* card = new Card(QStringLiteral("Time-series chart"));
    TimeSeriesChart::Options band;
    band.unit = QStringLiteral("%");
    band.showBand = true;
    band.height = 180;
    auto* load =
        new TimeSeriesChart({{QStringLiteral("CPU"), loadWithGaps(), Theme::series[0]}}, band);
    load->setHoverTime(start + 40 * 60);
    card->content().addWidget(load);

    TimeSeriesChart::Options power;
    power.unit = QStringLiteral(" W");
    power.height = 150;
    auto* several =
        new TimeSeriesChart({{QStringLiteral("System"), wave(0, 14, 5), Theme::series[1]},
                             {QStringLiteral("GPU"), wave(1.5, 6, 3), Theme::series[2]},
                             {QStringLiteral("Processor"), wave(3, 9, 4), Theme::series[3]}},
                            power);
    // This is 1354 s, 4 s past sample 45 and 26 s before the next, so the hover falls between
    // samples. In the load chart it hits the sample of minute 40 exactly.
    several->setHoverTime(start + 45 * 30 + 4);
    card->content().addWidget(several);

    TimeSeriesChart::Options empty;
    empty.height = 100;
    card->content().addWidget(new TimeSeriesChart({}, empty));
    return card;
}

Card* treemapCard() {
    auto* card = new Card(QStringLiteral("Treemap"));
    std::vector<TreemapItem> items;
    for (int index = 0; index < 400; ++index) {
        // The sizes fall steeply, so a few big tiles stand beside many small ones: 90 GB for the
        // first item, about 42 GB for the second and about 124 MB for the last. Adding 1 to the
        // index avoids a division by zero at the first item.
        const auto bytes = static_cast<std::int64_t>(9e10 / std::pow(index + 1, 1.1));
        // Every third item is a folder. Its name and the flag at the end of the entry test the
        // same condition, so they have to change together.
        items.push_back({QStringLiteral("item-%1").arg(index),
                         index % 3 == 0 ? QStringLiteral("Folder %1").arg(index + 1)
                                        : QStringLiteral("File %1.bin").arg(index + 1),
                         bytes, Theme::series[static_cast<std::size_t>(index % 7)],
                         index % 3 == 0});
    }
    auto* treemap = new TreemapView;
    treemap->setFixedHeight(380);
    treemap->setItems(std::move(items));
    card->content().addWidget(treemap);
    return card;
}

ProgressBar* stillBar(std::optional<double> fraction, double height) {
    auto* bar = new ProgressBar(fraction, height);
    // A fixed moment of the sheen and the sweep.
    bar->setAnimationClock([] { return 0.9; });
    return bar;
}

Card* progressCard() {
    auto* card = new Card(QStringLiteral("Progress"));
    // Covers both ends, a middle value and no value. The last entry spells out its type because an
    // empty optional has no value to deduce it from.
    for (const std::optional<double> fraction :
         {std::optional(0.0), std::optional(0.42), std::optional(1.0), std::optional<double>()}) {
        card->content().addWidget(stillBar(fraction, 10));
    }
    auto* resting = stillBar(std::nullopt, 6);
    resting->setReduceMotion(true);
    card->content().addWidget(resting);
    // The fraction and its text are separate inputs: 0.42 and "42%" have to be changed together.
    auto* panel = new ProgressPanel({QStringLiteral("Scanning the home folder"),
                                     QStringLiteral("41,200 files, 38.2 GB so far"),
                                     QStringLiteral("/home/someone/.cache/mozilla/firefox/"
                                                    "profile.default/cache2/entries"),
                                     0.42, QStringLiteral("42%")},
                                    nullptr);
    // The panel brings its own bar, which did not go through stillBar, so its clock has to be
    // stopped here too.
    panel->bar()->setAnimationClock([] { return 0.9; });
    panel->setMinimumHeight(120);
    card->content().addWidget(panel);
    return card;
}

Card* badgesCard() {
    auto* card = new Card(QStringLiteral("Badges and meters"));
    auto* badges = row(8);
    badges->addWidget(new Badge(QStringLiteral("Running"), Theme::good));
    badges->addWidget(new Badge(QStringLiteral("Needs review"), Theme::warn));
    badges->addWidget(new Badge(QStringLiteral("A badge never truncates its text"), Theme::info));
    for (const RiskLevel risk : allRiskLevels) {
        badges->addWidget(new RiskBadge(risk));
    }
    badges->addStretch(1);
    card->content().addLayout(badges);
    auto* meters = row(16);
    meters->addWidget(new Meter(0.3, Theme::good, 7));
    meters->addWidget(new Meter(0.75, Theme::warn, 7));
    // NaN is no number and every ordering comparison with it is false: the case of a missing
    // reading beside two ordinary ones.
    meters->addWidget(new Meter(std::nan(""), Theme::bad, 7));
    card->content().addLayout(meters);
    // The five values add up to 16 billion. Their labels are written by hand, so a changed value
    // needs a changed label.
    card->content().addWidget(new SegmentBar({{QUuid::createUuid(), QStringLiteral("Apps"), 4.2e9,
                                               Theme::series[0], QStringLiteral("4.2 GB")},
                                              {QUuid::createUuid(), QStringLiteral("Wired"), 2.1e9,
                                               Theme::series[1], QStringLiteral("2.1 GB")},
                                              {QUuid::createUuid(), QStringLiteral("Compressed"),
                                               0.6e9, Theme::series[2], QStringLiteral("600 MB")},
                                              {QUuid::createUuid(), QStringLiteral("Cached"), 3.3e9,
                                               Theme::series[3], QStringLiteral("3.3 GB")},
                                              {QUuid::createUuid(), QStringLiteral("Free"), 5.8e9,
                                               Theme::seriesOther, QStringLiteral("5.8 GB")}},
                                             10));
    return card;
}

Card* breakdownCard() {
    auto* card = new Card(QStringLiteral("Sparkline and ranked bars"));
    auto* sparks = row(24);
    std::vector<double> values;
    for (int step = 0; step < 60; ++step) {
        values.push_back(40 + 25 * std::sin(step / 6.0) + (step % 5) * 3);
    }
    for (std::size_t index = 0; index < 3; ++index) {
        // All three get the same values, which lie between 15 and 77. Only the third gets the pair
        // 0 and 200, so it can be compared with the two that get no bounds.
        auto* spark =
            new Sparkline(values, Theme::series[index],
                          index == 2 ? std::optional(std::pair(0.0, 200.0)) : std::nullopt);
        spark->setFixedSize(160, 36);
        sparks->addWidget(spark);
    }
    sparks->addStretch(1);
    card->content().addLayout(sparks);
    auto* bars = row(32);
    const std::vector<RankedBars::Row> rows{
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), 412, QStringLiteral("412 KB/s"),
         QStringLiteral("3 processes")},
        {QStringLiteral("apt"), QStringLiteral("apt"), 120, QStringLiteral("120 KB/s"), {}},
        {QStringLiteral("a-very-long-name"),
         QStringLiteral("org.example.SomeApplicationWithAVeryLongNameIndeed"),
         12,
         QStringLiteral("12 KB/s"),
         {}},
        {QStringLiteral("idle"), QStringLiteral("Idle helper"), 0, QStringLiteral("0 B/s"), {}},
    };
    bars->addWidget(new RankedBars(rows, Theme::series[0]), 1);
    // The rows are the same as in the first list, so only the colour, the 1000.0 (above the
    // largest value, 412) and the callback differ. Equal stretch factors share the width evenly.
    bars->addWidget(new RankedBars(rows, Theme::series[4], 1000.0, [](const QString&) {}), 1);
    card->content().addLayout(bars);
    return card;
}

Card* controlsCard() {
    auto* card = new Card(QStringLiteral("Pager, search, disclosure and keys"));
    card->content().addWidget(new Pager(230, 100, 1));
    card->content().addWidget(new Pager(900, 100, 4));
    auto* line = row(20);
    line->addWidget(new SearchField(QStringLiteral("Search processes"), 250));
    auto* filled = new SearchField(QStringLiteral("Search"), 260);
    filled->setText(QStringLiteral("firefox"));
    line->addWidget(filled);
    line->addWidget(new Disclosure(QStringLiteral("How data is tied to an application"),
                                   [](QWidget* parent) { return new QLabel(parent); }));
    line->addStretch(1);
    card->content().addLayout(line);
    auto* keys = row(16);
    keys->addWidget(new BrandMark(28));
    keys->addWidget(new Keycap(QStringLiteral("\u2318"), 30));
    keys->addWidget(new Keycap(QStringLiteral("\u23CE"), 30));
    keys->addWidget(
        new KeycapButton(QStringLiteral("\u23CE"), QStringLiteral("Move to Quarantine")));
    auto* disabled = new KeycapButton(QStringLiteral("\u232B"), QStringLiteral("Delete"));
    disabled->setEnabled(false);
    keys->addWidget(disabled);
    keys->addStretch(1);
    card->content().addLayout(keys);
    return card;
}

} // namespace

std::unique_ptr<QWidget> buildChartGallery() {
    auto backdrop = std::make_unique<WindowBackdrop>(Theme::info);
    auto* layout = new QVBoxLayout(backdrop.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new Page;
    layout->addWidget(page);
    page->sections().addWidget(new PageHeader(
        QStringLiteral("Charts and controls"),
        QStringLiteral("The time-series chart with gaps, a band and a hover read-out, the "
                       "treemap, progress views, badges, meters and the list controls.")));
    // The list is built in full, from left to right, before the first card is added. Its order is
    // the order on the page from top to bottom.
    for (Card* card : {chartsCard(), treemapCard(), progressCard(), badgesCard(), breakdownCard(),
                       controlsCard()}) {
        page->sections().addWidget(card);
    }
    page->sections().addStretch(1);
    return backdrop;
}

} // namespace orvane::screens
