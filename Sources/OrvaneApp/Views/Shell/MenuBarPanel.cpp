/*
 * Shows the model's live state in a small popup that is thrown away and built again on a change.
 * The constructor has the refresh scheduler follow the model's signals; rebuild then replaces
 * body_ with a fresh column of header, metric rows, top applications, alerts and buttons. No child
 * widget is updated in place, so nothing outside body_ may keep a pointer into it. Opening the
 * main window and quitting leave as signals for the owner to act on, while reverting policies goes
 * straight to the model.
 */
#include "OrvaneApp/Views/Shell/MenuBarPanel.hpp"

#include "OrvaneApp/Design/BrandMark.hpp"
#include "OrvaneApp/Design/Eyebrow.hpp"
#include "OrvaneApp/Design/FlowLayout.hpp"
#include "OrvaneApp/Design/Sparkline.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Shell/ShellColours.hpp"
#include "OrvaneApp/Views/Shell/TrayPanelText.hpp"
#include "OrvaneApp/Views/Shell/TrayText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

// A one-pixel rule between the panel's blocks; its colour is resolved at paint time, so it follows
// the widget's current appearance.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Theme::hairline.resolve(*this));
    }
};

// Maps a row's series to the model's live values. Null means that the row has no chart, and
// metricRow checks for it.
const LiveSeries* seriesOf(const AppModel& model, PanelSeries series) {
    switch (series) {
    case PanelSeries::none:
        return nullptr;
    case PanelSeries::cpu:
        return &model.live().cpuLive();
    case PanelSeries::memory:
        return &model.live().memLive();
    case PanelSeries::download:
        return &model.live().rxLive();
    case PanelSeries::temperature:
        return &model.live().tempLive();
    case PanelSeries::power:
        return &model.live().powerLive();
    }
    // Reached only by a value outside the enumeration; it is treated as having no chart.
    return nullptr;
}

// The room a row's value has: the panel's inner width less the title, the gaps and the chart.
constexpr double valueRoom = MenuBarPanel::panelWidth - 2 * 14 - 68 - 6 - 6 - 6 - 60;

// The value's font: 12 points, shrunk down to 0.75 of that when the text does not fit.
QFont valueFont(const QString& text) {
    // Measured at full size first. With a room of 300 - 28 - 68 - 18 - 60 = 126 points, a text of
    // 140 gets 12 * 0.9 = 10.8 points.
    QFont font = uiFont(12, QFont::Medium);
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > valueRoom) {
        // The floor is 9 points: a text of 200 would need 0.63 but gets 0.75, and so is still
        // wider than the room.
        font = uiFont(12 * std::max(0.75, valueRoom / natural), QFont::Medium);
    }
    return font;
}

// Builds one line of title, value and optional chart. The value's font is chosen as if the chart
// were there, so it does not jump when the chart first appears.
QWidget* metricRow(const PanelMetricRow& row, const LiveSeries* series, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("panelRow-") + toQString(row.title));
    holder->setAccessibleName(toQString(row.title) + QStringLiteral(" ") + toQString(row.value));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new TokenLabel(toQString(row.title), uiFont(12), Theme::inkSecondary, holder);
    // A fixed width makes the values of all rows start at the same place.
    title->setFixedWidth(68);
    auto* value =
        new TokenLabel(toQString(row.value), valueFont(toQString(row.value)), Theme::ink, holder);
    value->setObjectName(QStringLiteral("panelValue"));
    value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(title);
    layout->addWidget(value, 1);
    layout->addSpacing(6);
    // A series that is still too short gets no chart; the row gains one on a later rebuild, once
    // enough values have come in.
    if (series != nullptr && series->values().size() >= sparklineMinimumValues) {
        auto* line = new Sparkline(series->values(), Theme::series[0], row.domain, holder);
        line->setObjectName(QStringLiteral("panelSparkline"));
        line->setFixedSize(60, 16);
        layout->addWidget(line);
    }
    return holder;
}

} // namespace

// The parts are joined here once; what the panel shows is left to rebuild.
MenuBarPanel::MenuBarPanel(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      content_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("menuBarPanel"));
    setFixedWidth(panelWidth);
    content_->setContentsMargins(0, 0, 0, 0);
    // The panel takes the size its content asks for, so it grows and shrinks as alerts,
    // applications or the revert button come and go.
    content_->setSizeConstraint(QLayout::SetFixedSize);
    // These signals cover what rebuild reads from the model. A new source used there needs its own
    // line here, or the panel shows old values until another signal arrives.
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh_->follow(&model_.live(), &LiveModel::cpuLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::memLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::rxLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::tempLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::powerLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::activeAlertsDidChange);
    refresh_->follow(&model_.policies(), &PolicyModel::activePoliciesDidChange);
    // Fills the panel at once, without waiting for a first signal.
    rebuild();
}

void MenuBarPanel::rebuild() {
    // Deleting the widget also takes it out of content_ and destroys its children with their
    // connections. On the first call body_ is null, which delete ignores.
    delete body_;
    body_ = new QWidget(this);
    body_->setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    // One local copy serves the header, the metric rows and the applications, so their figures
    // belong to the same moment.
    const SystemSnapshot snapshot = model_.live().snapshot();

    auto* header = new QHBoxLayout;
    header->addWidget(new BrandMark(38, body_));
    header->addStretch(1);
    auto* thermal = new TokenLabel(
        toQString(panelThermalText(snapshot.thermal.state)), tokenFont(FontToken::micro),
        thermalIsHot(snapshot.thermal.state) ? Theme::bad : Theme::inkSecondary, body_);
    thermal->setObjectName(QStringLiteral("panelThermal"));
    header->addWidget(thermal);
    column->addLayout(header);

    for (const PanelMetricRow& row : panelMetricRows(snapshot)) {
        column->addWidget(metricRow(row, seriesOf(model_, row.series), body_));
    }
    column->addWidget(new Hairline(body_));
    column->addWidget(new Eyebrow(QString::fromLatin1(TrayPanelText::topCPU), body_));
    for (const AppUsage& app : panelTopApps(snapshot.apps)) {
        auto* line = new QHBoxLayout;
        auto* name = new TokenLabel(toQString(app.name), uiFont(12), Theme::ink, body_);
        name->setObjectName(QStringLiteral("panelTopApp"));
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(new TokenLabel(toQString(Format::percent(app.cpuPercent, 0)), uiFont(12),
                                       Theme::inkSecondary, body_));
        column->addLayout(line);
    }
    // The rule above the alerts is added only with them; otherwise two rules would stand next to
    // each other.
    const auto alerts = panelAlerts(model_.live().activeAlerts());
    if (!alerts.empty()) {
        column->addWidget(new Hairline(body_));
        for (const SystemAlert& alert : alerts) {
            const DynamicColour colour = badgeColour(severityTone(alert.severity));
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(
                new SymbolView(TrayPanelText::alertSymbol, 11, colour, QSize(13, 13), body_));
            auto* title = new TokenLabel(toQString(alert.title), uiFont(11), colour, body_);
            title->setObjectName(QStringLiteral("panelAlert"));
            // A long title runs over several lines, since the panel's width is fixed.
            title->setWordWrap(true);
            line->addWidget(title, 1);
            column->addLayout(line);
        }
    }
    column->addWidget(new Hairline(body_));

    // The panel is narrow: when the buttons do not fit on one line, the last ones wrap.
    auto* buttons = new QWidget(body_);
    buttons->setObjectName(QStringLiteral("panelButtons"));
    auto* flow = new FlowLayout(6, 6, buttons);
    auto* open = new QuietButton(QString::fromLatin1(TrayPanelText::openApplication), buttons);
    open->setObjectName(QStringLiteral("panelOpen"));
    connect(open, &QAbstractButton::clicked, this, &MenuBarPanel::openMainWindowRequested);
    flow->addWidget(open);
    // With no active policy there is nothing to revert, so the button is left out. The followed
    // activePoliciesDidChange brings it back.
    if (!model_.policies().activePolicies().empty()) {
        auto* revert = new QuietButton(QString::fromLatin1(TrayPanelText::revertPolicies), buttons);
        revert->setObjectName(QStringLiteral("panelRevert"));
        connect(revert, &QAbstractButton::clicked, this, &MenuBarPanel::revertPolicies);
        flow->addWidget(revert);
    }
    auto* quit = new QuietButton(QString::fromLatin1(TrayPanelText::quit), buttons);
    quit->setObjectName(QStringLiteral("panelQuit"));
    connect(quit, &QAbstractButton::clicked, this, &MenuBarPanel::quitRequested);
    flow->addWidget(quit);
    column->addWidget(buttons);

    // Added last, when the body is complete, so the layout takes its size from the finished
    // content.
    content_->addWidget(body_);
}

void MenuBarPanel::revertPolicies() {
    model_.policies().revertAll();
}

// The backdrop is drawn at the current size, because the height changes with the content.
void MenuBarPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    WindowBackdrop::paint(painter, size(), appearance(*this), Qt::transparent);
}

// The base class handles the event first, here and in hideEvent, and only then do listeners hear
// of the change.
void MenuBarPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit visibilityChanged(true);
}

void MenuBarPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit visibilityChanged(false);
}

} // namespace orvane
