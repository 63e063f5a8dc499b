/*
 * Draws a row of vertical load bars, one for each value given, with an optional line about the
 * kinds of core below. The values are fixed at construction and there is no setter, so showing
 * newer loads takes a new widget. Each bar paints itself, while fill height, warning threshold and
 * wording come from the shared activity rules and texts.
 */
#include "OrvaneApp/Views/Activity/CoreBars.hpp"

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneApp/Views/Activity/ActivityText.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// Keeps only the percentage, which painting needs later; the tool tip and the accessible name are
// made once from the same value.
class CoreBar : public QWidget {
public:
    CoreBar(std::size_t index, double percent, QWidget* parent)
        : QWidget(parent), percent_(percent) {
        // Object names count from 1, so index 0 becomes "core-1".
        setObjectName(QStringLiteral("core-%1").arg(index + 1));
        setFixedHeight(CoreBars::barHeight);
        setMinimumWidth(2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(QString::fromStdString(coreToolTip(index, percent)));
        setAccessibleName(QString::fromStdString(coreAccessibleLabel(index, percent)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, 3, 3);
        painter.fillPath(trackPath, Theme::well.resolve(*this));
        // Only the top corners of the fill are rounded: clip a rounded rectangle that reaches
        // past the bottom edge.
        const double fill = coreFillHeight(track.height(), percent_);
        // Measured up from the bottom edge. In a track 40 high, a fill of 10 covers 30 to 40; the
        // rounded shape reaches down to 43, and the clip at 40 cuts its lower corners off.
        const QRectF fillRect(track.left(), track.bottom() - fill, track.width(), fill);
        QPainterPath fillPath;
        fillPath.addRoundedRect(fillRect.adjusted(0, 0, 0, 3), 3, 3);
        painter.setClipRect(fillRect);
        painter.fillPath(fillPath,
                         (coreWarns(percent_) ? Theme::warn : Theme::signal).resolve(*this));
    }

private:
    double percent_;
};

} // namespace

CoreBars::CoreBars(const std::vector<double>& cores,
                   const std::optional<CapabilityReport>& capabilities, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("coreBars"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* bars = new QHBoxLayout;
    bars->setSpacing(4);
    for (std::size_t index = 0; index < cores.size(); ++index) {
        // Equal stretch shares the width evenly, and the bars' small minimum width lets a machine
        // with many cores still fit.
        bars->addWidget(new CoreBar(index, cores[index], this), 1);
    }
    layout->addLayout(bars);
    // The line is left out both when there is no capability report and when coreCountText() has
    // nothing to say.
    if (capabilities) {
        const auto text = coreCountText(cores.size(), capabilities->hardware.performanceCores,
                                        capabilities->hardware.efficiencyCores);
        if (text) {
            auto* label =
                new TokenLabel(QString::fromStdString(*text), uiFont(11), Theme::inkTertiary, this);
            label->setObjectName(QStringLiteral("coreCount"));
            layout->addWidget(label);
        }
    }
}

} // namespace orvane
