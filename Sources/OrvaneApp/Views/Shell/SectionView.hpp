#pragma once
// The one place where a section becomes a screen. Each change of section discards the previous
// screen with its view state and builds the new one from its defaults; a section whose screen
// is not built yet shows a placeholder page with its title.

#include "OrvaneApp/Model/Shell/AppSection.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace orvane {

class AppModel;

class SectionView : public QWidget {
    Q_OBJECT

public:
    // Builds the screen of a section; the renders hand in screens built on fixtures.
    using ScreenMaker = std::function<QWidget*(AppSection, AppModel&)>;

    explicit SectionView(AppModel& model, QWidget* parent = nullptr);
    SectionView(AppModel& model, ScreenMaker makeScreen, QWidget* parent = nullptr);

    AppSection section() const { return section_; }
    // The screen on show.
    QWidget* screen() const { return screen_; }

    // The screen of `section`, built from its defaults.
    static QWidget* makeScreen(AppSection section, AppModel& model);

private:
    void show(AppSection section);

    AppModel& model_;
    ScreenMaker makeScreen_;
    AppSection section_;
    QPointer<QWidget> screen_;
};

} // namespace orvane
