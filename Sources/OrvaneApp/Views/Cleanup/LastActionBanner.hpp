#pragma once
// The outcome of the latest action asked for on one screen (Disk or Apps), on that screen only:
// a small working card while a removal it asked for runs, then the outcome sentence with up to
// six detail lines until the user dismisses it or a newer action of the screen replaces it,
// otherwise nothing at all.

#include "OrvaneApp/Model/Shell/LastActions.hpp"

#include <QWidget>

namespace orvane {

class AppModel;
class RefreshScheduler;

class LastActionBanner : public QWidget {
    Q_OBJECT

public:
    LastActionBanner(AppModel& model, ActionArea area, QWidget* parent = nullptr);

    // The widget on show (the card or the notice), or null while the banner shows nothing.
    QWidget* shown() const { return shown_; }

private:
    void rebuild();

    AppModel& model_;
    ActionArea area_;
    RefreshScheduler* refresh_;
    QWidget* shown_ = nullptr;
};

} // namespace orvane
