#pragma once
// The dimming of a row while a job holds its item: its parts ease between full opacity and a
// dimmed one along the design's motion (150 ms on the ease-out curve where the desktop
// animates, at once elsewhere). A row rebuilt halfway takes over the fade of the row it
// replaces, so that the dimming goes on instead of jumping.

#include <QObject>
#include <QVariantAnimation>
#include <functional>

namespace orvane::design {

class DimmingFade : public QObject {
public:
    // Where a fade stands: the opacity it eases from, the one it rests at, and the
    // milliseconds it has run (the whole duration once it rests).
    struct Position {
        double from = 1;
        double to = 1;
        int elapsed = 0;
    };

    static constexpr double dimmedOpacity = 0.45;
    static constexpr int milliseconds = 150;

    // `show` draws the parts at an opacity: at every step, and when the fade rests.
    DimmingFade(std::function<void(double)> show, QObject* parent);

    // Shows `opacity` at once, stopping any fade.
    void rest(double opacity);
    // Eases from what shows now to `target`; a fade already on its way there goes on.
    void fadeTo(double target);
    // Goes on with `previous` when it eases to `target`, else eases from what it shows now.
    void takeOver(const Position& previous, double target);

    Position position() const;
    // The opacity drawn now.
    double shown() const { return shown_; }
    // Runs while the fade eases to its new state.
    QVariantAnimation& animation() { return animation_; }

private:
    void run(const Position& position);
    void show(double opacity);

    std::function<void(double)> show_;
    QVariantAnimation animation_;
    double shown_ = 1;
};

} // namespace orvane::design
