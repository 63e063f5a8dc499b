#pragma once
// The hardware facts at the foot of the Health screen, on a glass strip: model, processor,
// memory and system version, each with a one-line detail. Shown once the model has a
// capability report; its texts can be selected.

#include <QWidget>

namespace orvane {

class AppModel;

class MachineStrip : public QWidget {
    Q_OBJECT

public:
    explicit MachineStrip(AppModel& model, QWidget* parent = nullptr);

private:
    void rebuild();

    AppModel& model_;
};

} // namespace orvane
