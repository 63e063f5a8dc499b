/*
 * Draws one button per metric in a row, with at most one expanded. The strip owns that state: a
 * click toggles expanded_, and refresh() pushes the snapshot and the choice into each card, so a
 * card holds only what it was last shown. History takes its own path: when the reload key changes,
 * load() asks for the series of all metrics in one request and hands the values to the sparklines.
 * The order of allActivityMetrics ties cards, requested series and results together.
 */
#include "OrvaneApp/Views/Activity/MetricStrip.hpp"

#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Activity/ActivityText.hpp"
#include "OrvaneApp/Views/Activity/MiniArea.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace orvane {

namespace {

// Shared by the strip's surface and the clip in MetricCard::paintEvent(), so the tint follows the
// same corners.
constexpr double stripRadius = 18;

} // namespace

using namespace design;

namespace {

// A hairline inset by 14 at both ends: in a strip 100 high it runs from 14 to 86, so it is 72
// long.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRectF(0, 14, 1, height() - 28), Theme::hairline.resolve(*this));
    }
};

} // namespace

MetricCard::MetricCard(ActivityMetric metric, QWidget* parent)
    : QAbstractButton(parent), metric_(metric) {
    setObjectName(QStringLiteral("card-") + toQString(rawValue(metric)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    PointerOnHover::attach(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new TokenLabel(toQString(cardTitle(metric)), uiFont(12.5, QFont::DemiBold),
                                       Theme::ink, this));
    titleRow->addStretch(1);
    titleRow->addSpacing(6);
    caption_ = new TokenLabel({}, uiFont(11.5), Theme::inkTertiary, this);
    titleRow->addWidget(caption_);
    column->addLayout(titleRow);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(3);
    value_ = new TokenLabel({}, uiFont(24, QFont::DemiBold), Theme::ink, this);
    unit_ = new TokenLabel({}, uiFont(12, QFont::Medium), Theme::inkSecondary, this);
    valueRow->addWidget(value_, 0, Qt::AlignBaseline);
    valueRow->addWidget(unit_, 0, Qt::AlignBaseline);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    // CPU is a percentage on a fixed scale of 0 to 100; the other metrics pass no domain and leave
    // the bounds to miniAreaBounds().
    sparkline_ = new MiniArea(metric == ActivityMetric::cpu
                                  ? std::optional<std::pair<double, double>>({0, 100})
                                  : std::nullopt,
                              this);
    column->addWidget(sparkline_);
}

// Fills the labels that the constructor left empty. The closing update() is needed because
// paintEvent() draws the tint from expanded_. The sparkline's values are not touched here; they
// come from MetricStrip::load().
void MetricCard::show(const SystemSnapshot& snapshot, bool expanded) {
    const auto figures = cardFigures(metric_, snapshot);
    value_->setText(QString::fromStdString(figures.value));
    unit_->setText(QString::fromStdString(figures.unit));
    caption_->setText(QString::fromStdString(figures.caption));
    sparkline_->setColour(cardWarns(metric_, snapshot) ? Theme::warn : Theme::signal);
    expanded_ = expanded;
    setAccessibleName(QString::fromStdString(cardAccessibleLabel(metric_, figures)));
    setAccessibleDescription(toQString(cardAccessibleHint(expanded)));
    update();
}

QString MetricCard::valueText() const {
    return value_->text();
}
QString MetricCard::unitText() const {
    return unit_->text();
}
QString MetricCard::captionText() const {
    return caption_->text();
}

void MetricCard::paintEvent(QPaintEvent*) {
    if (!expanded_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tint stays inside the strip's rounded corners, which the first and last card share.
    if (const QWidget* strip = parentWidget()) {
        // The strip's rectangle is moved into the card's coordinates: for a card at x = 200 it
        // starts at -200, so only the cards at the ends meet the rounded corners.
        painter.setClipPath(
            roundedShape(QRectF(strip->rect()).translated(-QPointF(pos())), stripRadius));
    }
    painter.fillRect(rect(), Theme::signalSoft.resolve(*this));
}

MetricStrip::MetricStrip(AppModel& model, HistoryRange range, QWidget* parent)
    : GlassSurface(stripRadius, Theme::glass, false, parent), model_(model), range_(range),
      refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("metricStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto metric : allActivityMetrics) {
        if (!cards_.empty()) {
            row->addWidget(new Divider(this));
        }
        auto* card = new MetricCard(metric, this);
        // Clicking the expanded card collapses it; clicking another moves the expansion there in
        // one step, with one signal.
        connect(card, &QAbstractButton::clicked, this, [this, metric] {
            setExpanded(expanded_ == metric ? std::nullopt : std::optional(metric));
        });
        cards_.push_back(card);
        row->addWidget(card, 1);
    }
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh();
}

// Indexes by the enum's value, which works only while allActivityMetrics lists the metrics in the
// order of their values, starting at 0.
MetricCard& MetricStrip::card(ActivityMetric metric) const {
    return *cards_[static_cast<std::size_t>(metric)];
}

void MetricStrip::setRange(HistoryRange range) {
    range_ = range;
    refresh();
}

// The early return keeps the signal to real changes. The cards are refreshed before it is sent, so
// a listener finds both expanded() and the cards up to date.
void MetricStrip::setExpanded(std::optional<ActivityMetric> metric) {
    if (expanded_ == metric) {
        return;
    }
    expanded_ = metric;
    refresh();
    Q_EMIT expandedDidChange();
}

void MetricStrip::refresh() {
    const auto now = static_cast<std::int64_t>(std::floor(model_.clock().now().secondsSince1970));
    const auto key = cardsReloadKey(rawValue(range_), now);
    if (key != loadedKey_) {
        loadedKey_ = key;
        load();
    }
    for (auto* card : cards_) {
        card->show(model_.live().snapshot(), expanded_ == card->metric());
    }
}

void MetricStrip::load() {
    ++loads_;
    HistoryRequest request;
    for (const auto metric : allActivityMetrics) {
        // One series per metric, in list order; the handler below pairs the results with the
        // metrics by index.
        request.series.push_back({std::string(cardSeries(metric)), {}});
    }
    request.span = seconds(range_);
    request.maxPoints = sparklinePoints;
    // A newer window or range supersedes the load under way; the cards keep their lines
    // until the new one ends. A failed read is an empty line (the flat one).
    loading_.cancel();
    loading_ = model_.loadHistory(std::move(request), this, [this](HistoryResult result) {
        std::map<ActivityMetric, std::vector<double>> lines;
        for (std::size_t index = 0; index < allActivityMetrics.size(); ++index) {
            auto& values = lines[allActivityMetrics[index]];
            // Only the values are kept. The times are dropped, and the sparkline spaces its points
            // evenly.
            for (const auto& point : result.series[index]) {
                values.push_back(point.value);
            }
        }
        lines_ = std::move(lines);
        for (auto* card : cards_) {
            card->sparkline().setValues(lines_[card->metric()]);
        }
    });
}

} // namespace orvane
