#pragma once
// The tray item's panel: the thermal state, the live figures with small charts, the four
// applications using the most processor time, up to two alerts, and buttons to open the main
// window, revert every process policy and quit. It opens as a popup at the pointer.

#include <QWidget>

class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;

class MenuBarPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 300;

    explicit MenuBarPanel(AppModel& model, QWidget* parent = nullptr);

signals:
    // "Open Kestrin": the main window is to come forward.
    void openMainWindowRequested();
    // "Quit": the application is to end through its normal path.
    void quitRequested();
    // The panel came on screen or left it.
    void visibilityChanged(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void revertPolicies();

    AppModel& model_;
    RefreshScheduler* refresh_;
    QVBoxLayout* content_;
    QWidget* body_ = nullptr;
};

} // namespace orvane
