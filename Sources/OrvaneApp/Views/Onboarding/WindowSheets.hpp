#pragma once
// Presents the main window's two sheets from the model's state: onboarding while the model
// shows it, else the Full Disk Access sheet while the model prompts for access. Sheets open
// only while the window is on screen, one at a time, and close themselves when the model's
// state ends them.

#include <QDialog>
#include <QObject>
#include <QPointer>

class QWidget;

namespace orvane {

class AppModel;

class WindowSheets : public QObject {
    Q_OBJECT

public:
    WindowSheets(AppModel& model, QWidget& window);

    // The sheet on screen, or null.
    QDialog* current() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();

    AppModel& model_;
    QWidget& window_;
    QPointer<QDialog> current_;
};

} // namespace orvane
