/*
 * Draws a capsule track with either a gradient fill for a known fraction or a sweeping segment
 * when there is none. Two things drive repaints: a short animation moves shown_ towards a new
 * fraction, and a ticker redraws the moving light while the bar is visible and motion is allowed.
 * The ticker carries no position; each paint works it out from the clock, so a late or missed tick
 * does not slow the movement.
 */
#include "OrvaneApp/Design/ProgressBar.hpp"

#include "OrvaneApp/Design/Math/BarGeometry.hpp"
#include "OrvaneApp/Design/Math/Saturating.hpp"
#include "OrvaneApp/Design/Motion.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QVariantAnimation>
#include <cmath>

namespace orvane::design {
namespace {

constexpr int frameInterval = 33; // at most 30 redraws a second
constexpr int growthDuration = 400;

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    // Half the shorter side gives fully round ends: 200 by 6 gives a radius of 3.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

ProgressBar::ProgressBar(std::optional<double> fraction, double height, QWidget* parent)
    : QWidget(parent), fraction_(fraction), height_(height),
      clock_([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }) {
    enableAccessibleValues();
    setAccessibleName(QStringLiteral("Progress"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The widget takes whole pixels while painting keeps the exact height: 4.5 reserves 5 pixels
    // and draws 4.5.
    setFixedHeight(static_cast<int>(std::ceil(height_)));
    shown_ = fraction_ ? clampedFraction(*fraction_, 0, 1, 0) : 0;
}

void ProgressBar::setFraction(std::optional<double> fraction) {
    // fraction_ takes the new value at once while shown_ trails behind it, so the accessible text
    // gives the real progress during the animation.
    fraction_ = fraction;
    const double target = fraction ? clampedFraction(*fraction, 0, 1, 0) : 0;
    if (growth_) {
        growth_->stop();
    }
    // With no fraction, or while not visible, there is nothing to animate, so the value is set
    // directly.
    if (!fraction || !isVisible()) {
        shown_ = target;
        update();
        return;
    }
    auto* growth = new QVariantAnimation(this);
    // Growth starts from what is drawn now, not from the previous target: a bar on its way from
    // 0.2 to 0.8 that has reached 0.6 moves to a new target of 0.5 from 0.6, without a jump.
    growth->setStartValue(shown_);
    growth->setEndValue(target);
    growth->setDuration(growthDuration);
    growth->setEasingCurve(QEasingCurve::OutCubic);
    connect(growth, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        update();
    });
    growth_ = growth;
    growth->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressBar::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    updateTicker();
    update();
}

bool ProgressBar::reduceMotion() const {
    // Either source is enough: passing false to setReduceMotion does not override the desktop's
    // preference.
    return reduceMotion_ || desktopReducesMotion();
}

void ProgressBar::motionPreferenceChanged() {
    updateTicker();
    update();
}

// The clock returns seconds, as the default one does by dividing milliseconds by 1000. Replacing
// it lets a caller fix the moment that is painted.
void ProgressBar::setAnimationClock(AnimationClock clock) {
    clock_ = std::move(clock);
    update();
}

QString ProgressBar::accessibleValueText() const {
    if (!fraction_) {
        return QStringLiteral("in progress");
    }
    return QString::fromStdString(percentValueText(*fraction_));
}

QSize ProgressBar::sizeHint() const {
    return {200, static_cast<int>(std::ceil(height_))};
}

void ProgressBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTicker();
}

void ProgressBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicker();
}

// Must be called after anything that changes visibility or the motion preference, since the ticker
// does not check them itself.
void ProgressBar::updateTicker() {
    if (isVisible() && !reduceMotion()) {
        // Starting an active timer would restart its interval, so a running one is left alone.
        if (!ticker_.isActive()) {
            ticker_.start(frameInterval, this);
        }
    } else {
        ticker_.stop();
    }
}

void ProgressBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == ticker_.timerId()) {
        update();
        return;
    }
    QWidget::timerEvent(event);
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width();
    const double height = std::min<double>(height_, this->height());
    const QRectF track(0, 0, width, height);
    const QPainterPath trackShape = capsule(track);
    painter.fillPath(trackShape, Theme::well.resolve(*this));
    // Keeps the fill and the sweeping segment within the track's round ends.
    painter.setClipPath(trackShape);
    const QColor signal = Theme::signal.resolve(*this);
    const double t = clock_();

    if (fraction_) {
        // The fill is never narrower than the bar is high, so it keeps its round shape: 0.01 of a
        // 200 pixel bar 6 high would be 2 wide and is drawn 6 wide. A fraction of 0 therefore
        // still shows a dot.
        const double fill = std::max(shown_ * width, height);
        const QRectF fillRect(0, 0, fill, height);
        QLinearGradient gradient(fillRect.topLeft(), fillRect.topRight());
        gradient.setColorAt(0, signal);
        gradient.setColorAt(1, Theme::signalDeep.resolve(*this));
        const QPainterPath fillShape = capsule(fillRect);
        painter.fillPath(fillShape, gradient);
        if (!reduceMotion()) {
            const double sheen = BarGeometry::sheenWidth(fill);
            const QRectF sheenRect(BarGeometry::sheenOffset(fill, t), 0, sheen, height);
            QLinearGradient shine(sheenRect.topLeft(), sheenRect.topRight());
            shine.setColorAt(0, withOpacity(Qt::white, 0));
            shine.setColorAt(0.5, withOpacity(Qt::white, 0.45));
            shine.setColorAt(1, withOpacity(Qt::white, 0));
            // Intersecting keeps the track's clip and adds the fill's, so the light does not run
            // onto the empty part of the track.
            painter.setClipPath(fillShape, Qt::IntersectClip);
            painter.fillRect(sheenRect, shine);
        }
        return;
    }
    // With no fraction the segment's place depends on the width, the time and the motion setting,
    // and shown_ plays no part.
    const double segment = BarGeometry::sweepWidth(width);
    const QRectF segmentRect(BarGeometry::sweepOffset(width, t, reduceMotion()), 0, segment,
                             height);
    QLinearGradient gradient(segmentRect.topLeft(), segmentRect.topRight());
    gradient.setColorAt(0, withOpacity(signal, 0.2));
    gradient.setColorAt(0.5, signal);
    gradient.setColorAt(1, withOpacity(signal, 0.2));
    painter.fillPath(capsule(segmentRect), gradient);
}

} // namespace orvane::design
