/*
 * Drives one opacity through an animation and hands each value to a callback. Every change ends in
 * `show`, which records the value, so a new fade can start from what is on screen. The constructor
 * draws nothing; the first call of `rest`, `fadeTo` or `takeOver` does.
 */
#include "OrvaneApp/Design/DimmingFade.hpp"

#include "OrvaneApp/Design/Motion.hpp"

#include <algorithm>
#include <utility>

namespace orvane::design {

namespace {

// The opacity a fade shows after `elapsed` of its milliseconds.
double opacityAt(const DimmingFade::Position& position) {
    const double progress =
        std::clamp(static_cast<double>(position.elapsed) / DimmingFade::milliseconds, 0.0, 1.0);
    return position.from + (position.to - position.from) * easeOut().valueForProgress(progress);
}

} // namespace

DimmingFade::DimmingFade(std::function<void(double)> show, QObject* parent)
    : QObject(parent), show_(std::move(show)) {
    animation_.setDuration(milliseconds);
    animation_.setEasingCurve(easeOut());
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { this->show(value.toDouble()); });
}

void DimmingFade::rest(double opacity) {
    // Stopped first, or the next step of the old fade would overwrite this opacity.
    animation_.stop();
    show(opacity);
}

void DimmingFade::fadeTo(double target) {
    // Starting again would give the fade its full duration anew on each repeated call.
    if (animation_.state() == QAbstractAnimation::Running &&
        animation_.endValue().toDouble() == target) {
        return;
    }
    run({shown_, target, 0});
}

void DimmingFade::takeOver(const Position& previous, double target) {
    // Take a fade from 1 to 0.45 at 60 ms: with target 0.45 it runs its last 90 ms, with target 1
    // it turns back from the opacity reached, over a full 150 ms.
    run(previous.to == target ? previous : Position{opacityAt(previous), target, 0});
}

DimmingFade::Position DimmingFade::position() const {
    if (animation_.state() == QAbstractAnimation::Running) {
        return {animation_.startValue().toDouble(), animation_.endValue().toDouble(),
                animation_.currentTime()};
    }
    // A full elapsed time tells `run` that there is nothing left to animate.
    return {shown_, shown_, milliseconds};
}

void DimmingFade::run(const Position& position) {
    animation_.stop();
    if (!desktopAnimates() || position.elapsed >= milliseconds || position.from == position.to) {
        show(position.to);
        return;
    }
    animation_.setStartValue(position.from);
    animation_.setEndValue(position.to);
    // Starting rewinds the animation, so the time it goes on from is set after.
    animation_.start();
    animation_.setCurrentTime(position.elapsed);
    // Draws the first value here, without waiting for the animation's next step.
    show(animation_.currentValue().toDouble());
}

void DimmingFade::show(double opacity) {
    shown_ = opacity;
    show_(opacity);
}

} // namespace orvane::design
