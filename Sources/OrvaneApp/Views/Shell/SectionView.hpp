#pragma once
// The one place where a section becomes a screen. Each change of section discards the previous
// screen with its view state and builds the new one from its defaults; a section whose screen
// is not built yet shows a placeholder page with its title.

#include "OrvaneApp/Model/AppSection.hpp"

#include <QPointer>
#include <QWidget>

namespace orvane {

class AppModel;

class SectionView : public QWidget {
    Q_OBJECT

public:
    explicit SectionView(AppModel& model, QWidget* parent = nullptr);

    AppSection section() const { return section_; }
    // The screen on show.
    QWidget* screen() const { return screen_; }

    // The screen of `section`, built from its defaults.
    static QWidget* makeScreen(AppSection section, AppModel& model);

private:
    void show(AppSection section);

    AppModel& model_;
    AppSection section_;
    QPointer<QWidget> screen_;
};

} // namespace orvane
