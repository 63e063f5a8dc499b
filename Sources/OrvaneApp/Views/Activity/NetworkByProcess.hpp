#pragma once
// Which processes used the network in the latest sample; measured only once the user asks,
// since it costs processor time.

#include <QWidget>

namespace orvane {

class AppModel;

class NetworkByProcess : public QWidget {
    Q_OBJECT

public:
    explicit NetworkByProcess(AppModel& model, QWidget* parent = nullptr);

Q_SIGNALS:
    // The switch is not an observed field of the model, so the view tells its owner.
    void measuringDidChange();

private:
    void setMeasuring(bool on);

    AppModel& model_;
};

} // namespace orvane
