#pragma once
// A capsule progress bar: a determinate fill with a moving sheen, or an indeterminate segment
// that sweeps across the track. It redraws at most 30 times a second while visible, and not at
// all while reduced motion is on. A change of the fraction grows the fill over 0.4 s, easing out.

#include "OrvaneApp/Design/AccessibleValue.hpp"

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace orvane::design {

class ProgressBar : public QWidget, public AccessibleValueSource {
    Q_OBJECT

public:
    // Seconds since any fixed moment; drives the sheen and the sweep.
    using AnimationClock = std::function<double()>;

    explicit ProgressBar(std::optional<double> fraction, double height = 10,
                         QWidget* parent = nullptr);

    std::optional<double> fraction() const { return fraction_; }
    void setFraction(std::optional<double> fraction);
    // The fill as drawn now, part way through its growth.
    double shownFraction() const { return shown_; }

    // Reduced when set here or asked of the desktop (`applyMotionPreference`).
    bool reduceMotion() const;
    void setReduceMotion(bool reduce);
    // Takes the desktop's motion preference anew.
    void motionPreferenceChanged();
    void setAnimationClock(AnimationClock clock);
    bool isAnimating() const { return ticker_.isActive(); }

    // "Progress", with "in progress" or the fraction as a whole percentage.
    QString accessibleValueText() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicker();

    std::optional<double> fraction_;
    double shown_ = 0;
    double height_;
    bool reduceMotion_ = false;
    AnimationClock clock_;
    QBasicTimer ticker_;
    QPointer<QVariantAnimation> growth_;
};

} // namespace orvane::design
