#pragma once
// Presents the main window's sheet from the model's state: onboarding while the model shows
// it. The sheet opens only while the window is on screen and closes itself when the model's
// state ends it. There is no disk access sheet: this system has no such permission to ask
// for, so every folder this user may read counts as granted.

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
