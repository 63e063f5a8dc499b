#pragma once
// One row of the Home screen's "Needs attention" card: the severity symbol, the alert's title
// and time, its message and a wrapping line of its actions followed by "Dismiss". The buttons
// only call the model; the row shows nothing of its own after a press.

#include "OrvaneCore/Records/SystemAlert.hpp"

#include <QWidget>

namespace orvane {

class AppModel;
struct AlertAction;

class AlertRow : public QWidget {
    Q_OBJECT

public:
    AlertRow(AppModel& model, SystemAlert alert, QWidget* parent = nullptr);

    const SystemAlert& alert() const { return alert_; }

private:
    void run(const AlertAction& action);

    AppModel& model_;
    SystemAlert alert_;
};

} // namespace orvane
