/*
 * Opens the onboarding dialog over the main window when the window is visible and the model asks
 * for it. Showing the window, a change in the model and the end of a sheet all lead to present(),
 * which checks the conditions again and does nothing if a sheet is already up. The calls are
 * queued, so they run after the event or signal that caused them has been handled.
 */
#include "OrvaneApp/Views/Onboarding/WindowSheets.hpp"

#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingView.hpp"

#include <QEvent>
#include <QWidget>

namespace orvane {

WindowSheets::WindowSheets(AppModel& model, QWidget& window)
    : QObject(&window), model_(model), window_(window) {
    window_.installEventFilter(this);
    for (auto signal :
         {&AppModel::settingsDidChange, &AppModel::onboardingSuppressedDidChange,
          &AppModel::onboardingForcedDidChange}) {
        connect(&model_, signal, this, &WindowSheets::present, Qt::QueuedConnection);
    }
}

bool WindowSheets::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show) {
        QMetaObject::invokeMethod(this, &WindowSheets::present, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void WindowSheets::present() {
    if (current_ || !window_.isVisible() || !model_.showOnboarding()) {
        return;
    }
    QDialog* sheet = new OnboardingView(model_, &window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The next sheet, if any, follows once this one has closed.
    connect(sheet, &QDialog::finished, this, [this] { current_.clear(); });
    // current_ is cleared by the direct connection above before this queued call runs. Otherwise
    // present() would still find the old sheet, whose deletion comes later, and return.
    connect(sheet, &QDialog::finished, this, &WindowSheets::present, Qt::QueuedConnection);
    current_ = sheet;
    sheet->open();
}

} // namespace orvane
