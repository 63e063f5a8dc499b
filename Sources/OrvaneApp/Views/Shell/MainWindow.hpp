#pragma once
// The application's one main window, "Kestrin": the window root as its content and the
// application's menus: the Go menu (one item per section, Ctrl+1 to Ctrl+9), the update check
// and the emergency command that reverts every process policy (Ctrl+Shift+.). Closing it
// (Ctrl+W) only hides it, and it comes back where it was; whether the application then ends is
// the application's choice.

#include <QByteArray>
#include <QMainWindow>

class QAction;

namespace orvane {

class AppModel;
class RootView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppModel& model, QWidget* parent = nullptr);

    RootView& root() const { return *root_; }
    // The Go menu's items, in section order.
    const QList<QAction*>& goActions() const { return goActions_; }
    QAction& revertAllPolicies() const { return *revertAll_; }
    QAction& checkForUpdates() const { return *checkForUpdates_; }
    QAction& quit() const { return *quit_; }
    QAction& closeWindow() const { return *closeWindow_; }

    // Shows the window (again) and brings it forward.
    void present();

signals:
    // The window came on screen or left it.
    void visibilityChanged(bool visible);
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AppModel& model_;
    RootView* root_;
    QList<QAction*> goActions_;
    QAction* revertAll_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* closeWindow_ = nullptr;
    // Where the window was when it was last closed.
    QByteArray closedGeometry_;
};

} // namespace orvane
