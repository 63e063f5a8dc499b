#pragma once
// The screen a views test looks at: sized, shown offscreen and settled, and kept until the
// next one or reset(). Declared after the fixture's model, it ends before the model does.

#include <QCoreApplication>
#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::testing {

class ShownScreen {
public:
    explicit ShownScreen(QSize size) : size_(size) {}

    template <typename Screen> Screen& show(std::unique_ptr<Screen> made) {
        auto& shown = *made;
        made->resize(size_);
        made->show();
        screen_ = std::move(made);
        settle();
        return shown;
    }

    // Keeps a screen the test made and showed its own way.
    void hold(std::unique_ptr<QWidget> made) { screen_ = std::move(made); }
    void reset() { screen_.reset(); }

    // Runs what showing the screen posted.
    static void settle() { QCoreApplication::processEvents(); }

private:
    QSize size_;
    std::unique_ptr<QWidget> screen_;
};

} // namespace orvane::testing
