#pragma once
// The outcome of the latest clean-up action on the screens that start such actions: a small
// working card while one runs, then the outcome sentence with up to six detail lines until the
// user dismisses it (which clears it everywhere), otherwise nothing at all.

#include <QWidget>

namespace orvane {

class AppModel;
class RefreshScheduler;

class LastActionBanner : public QWidget {
    Q_OBJECT

public:
    explicit LastActionBanner(AppModel& model, QWidget* parent = nullptr);

    // The widget on show (the card or the notice), or null while the banner shows nothing.
    QWidget* shown() const { return shown_; }

private:
    void rebuild();

    AppModel& model_;
    RefreshScheduler* refresh_;
    QWidget* shown_ = nullptr;
};

} // namespace orvane
