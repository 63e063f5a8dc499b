#pragma once
// Animation time that stands still until the test moves it: while one of these lives, every Qt
// animation advances only in `step`, so a test sees a transition at the moments it chooses and
// never waits for one.

#include <QAnimationDriver>
#include <QCoreApplication>

namespace orvane::testing {

class SteppedAnimations final : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    SteppedAnimations(const SteppedAnimations&) = delete;
    SteppedAnimations& operator=(const SteppedAnimations&) = delete;

    // Moves animation time on by `milliseconds` and lets every running animation follow, also
    // those started since the event loop last ran (Qt registers a started one on its next turn).
    void step(qint64 milliseconds) {
        QCoreApplication::processEvents();
        now_ += milliseconds;
        advance();
    }

    qint64 elapsed() const override { return now_; }

protected:
    // Qt reads the time since the driver started.
    void start() override {
        now_ = 0;
        QAnimationDriver::start();
    }

private:
    qint64 now_ = 0;
};

} // namespace orvane::testing
