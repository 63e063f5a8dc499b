/*
 * Builds the main window with its menus and remembers its place while it is hidden. Menu actions
 * call the model directly, close the window, or, for quitting, only emit a signal. hideEvent saves
 * the geometry that present later restores, and the show and hide events tell listeners about
 * visibility.
 */
#include "OrvaneApp/Views/Shell/MainWindow.hpp"

#include "OrvaneApp/Design/PointerCursor.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Onboarding/WindowSheets.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Shell/RootView.hpp"
#include "OrvaneApp/Views/Shell/ShellText.hpp"

#include <QHideEvent>
#include <QMenuBar>

namespace orvane {

// The model is kept by reference and used by the menu actions, so it must outlive the window. The
// root view is a child of the window, which deletes it.
MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model), root_(new RootView(model, this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(ShellText::windowTitle));
    resize(ShellText::defaultWidth, ShellText::defaultHeight);
    setCentralWidget(root_);
    new WindowSheets(model_, *this);

    QMenu* application = menuBar()->addMenu(QString::fromUtf8(ShellText::windowTitle));
    // There is no update feed on this platform, so the check has nothing to ask and stays off.
    checkForUpdates_ = application->addAction(QString::fromUtf8(ShellText::checkForUpdates));
    checkForUpdates_->setEnabled(false);
    application->addSeparator();
    revertAll_ = application->addAction(QString::fromUtf8(ShellText::revertAllPolicies));
    revertAll_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period));
    connect(revertAll_, &QAction::triggered, this, [this] { model_.policies().revertAll(); });
    application->addSeparator();
    closeWindow_ = application->addAction(QString::fromUtf8(ShellText::closeWindow));
    closeWindow_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow_, &QAction::triggered, this, &QWidget::close);
    quit_ = application->addAction(QStringLiteral("Quit"));
    quit_->setShortcut(QKeySequence::Quit);
    // The window does not end the application itself; whoever is connected to the signal decides.
    connect(quit_, &QAction::triggered, this, &MainWindow::quitRequested);

    QMenu* go = menuBar()->addMenu(QString::fromUtf8(ShellText::goMenu));
    for (const AppSection section : allAppSections) {
        const auto name = title(section);
        QAction* action = go->addAction(toQString(name));
        // The raw value is passed with its length, so it need not end in a null character.
        action->setObjectName(
            QStringLiteral("go-") +
            QString::fromLatin1(rawValue(section).data(),
                                static_cast<qsizetype>(rawValue(section).size())));
        // The shortcut is a digit character: '3' is 3 past '0' and so gives Ctrl+3. A section
        // without one still gets its menu item.
        if (const auto key = shortcut(section)) {
            action->setShortcut(
                QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + (*key - '0'))));
        }
        // The section is captured by value, since the loop variable is gone by the time the action
        // fires.
        connect(action, &QAction::triggered, this, [this, section] { model_.go(section); });
        goActions_.append(action);
    }
}

void MainWindow::present() {
    // The window comes back where it was closed; a window manager would place it anew.
    if (isHidden() && !closedGeometry_.isEmpty()) {
        restoreGeometry(closedGeometry_);
    }
    show();
    // Clears only the minimised flag, so a maximised window stays maximised; show() alone would
    // not bring a minimised window back.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    emit visibilityChanged(true);
    design::PointerCursor::shared().start();
}

void MainWindow::hideEvent(QHideEvent* event) {
    // Spontaneous events come from the window system, for example on minimising, and are not a
    // close, so they leave the saved geometry alone. Listeners are told in both cases.
    if (!event->spontaneous()) {
        closedGeometry_ = saveGeometry();
    }
    QMainWindow::hideEvent(event);
    emit visibilityChanged(false);
}

} // namespace orvane
