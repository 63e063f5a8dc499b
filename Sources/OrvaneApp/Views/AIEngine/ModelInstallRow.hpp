#pragma once
// The row through which the user gets the pinned local model: the runtime notice of a build
// without one, the part the model's state chooses (download block, progress, checksum check,
// installed line, failure or incompatibility notice) and the last model action's outcome.
// It only shows the assistant state and calls the model's four model operations; it rebuilds
// whenever the assistant state changes.

#include <QWidget>

namespace orvane {

class AppModel;

class ModelInstallRow : public QWidget {
    Q_OBJECT

public:
    explicit ModelInstallRow(AppModel& model, QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* downloadBlock();
    QWidget* progressLine();
    QWidget* installedLine();

    AppModel& model_;
    QWidget* body_ = nullptr;
};

} // namespace orvane
