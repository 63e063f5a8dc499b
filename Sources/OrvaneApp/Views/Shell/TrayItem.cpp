/*
 * Keeps a system tray icon in step with the settings and the live readings, and opens a panel when
 * the icon is clicked. Changes in the model lead to refresh(), which creates, updates or removes
 * the icon; the icon and the tooltip are both derived from shownCells(). The panel is built on the
 * first click and reused, and its requests are passed on as this object's own signals.
 */
#include "OrvaneApp/Views/Shell/TrayItem.hpp"

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Shell/MenuBarImage.hpp"
#include "OrvaneApp/Views/Shell/MenuBarPanel.hpp"
#include "OrvaneApp/Views/Shell/ShellColours.hpp"
#include "OrvaneApp/Views/Shell/TrayIconImage.hpp"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace orvane {

using namespace design;

TrayItem::TrayItem(AppModel& model, std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent), model_(model), trayAvailable_(std::move(trayAvailable)),
      refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh_->follow(&model_.live(), &LiveModel::activeAlertsDidChange);
    // The first pass runs directly, so the icon's state is settled on construction without waiting
    // for a change in the model.
    refresh();
}

// Defined where the tray icon and panel types are complete, as a unique_ptr needs to delete what
// it owns.
TrayItem::~TrayItem() = default;

bool TrayItem::hot() const {
    return thermalIsHot(model_.live().snapshot().thermal.state);
}

std::vector<TrayCell> TrayItem::shownCells() const {
    // The chosen metrics are cut down to the room available, so the icon and the spoken text
    // describe the same cells.
    return MenuBarImage::fitting(
        menuBarCells(model_.settings().menuBarMetrics, model_.live().snapshot()),
        MenuBarImage::room(), hot());
}

QColor TrayItem::stateColourNow() const {
    // A tray does not tint its icons, so the icon takes the colour of the machine's state.
    return stateColour(stateTone(model_.live().activeAlerts()))
        .resolve(appearanceOf(QGuiApplication::palette()));
}

QString TrayItem::spokenText() const {
    return QString::fromStdString(menuBarSpoken(shownCells()));
}

void TrayItem::trayAvailabilityChanged() {
    refresh();
}

void TrayItem::refresh() {
    const bool wanted = model_.settings().menuBarEnabled && trayAvailable_();
    if (!wanted) {
        // Worked out before the reset, which would erase the evidence. Only an icon that existed
        // and is still enabled in the settings counts as lost; switching it off there emits
        // nothing.
        const bool lost = tray_ != nullptr && model_.settings().menuBarEnabled;
        tray_.reset();
        // Forgetting the last picture makes a later tray icon receive its image. Otherwise an
        // unchanged picture would compare equal in refreshIcon() and the new icon would stay
        // blank.
        shownIcon_ = QImage();
        if (panel_) {
            panel_->hide();
        }
        if (lost) {
            emit trayLost();
        }
        return;
    }
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setObjectName(QStringLiteral("trayItem"));
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                        reason == QSystemTrayIcon::DoubleClick) {
                        openPanelAt(QCursor::pos());
                    }
                });
        // The icon and tooltip are set before show(), so the item never appears without a picture.
        refreshIcon();
        tray_->show();
        return;
    }
    refreshIcon();
}

QImage TrayItem::statusImage(int side) const {
    return TrayIconImage::image(shownCells(), hot(), stateColourNow(), side, 2);
}

void TrayItem::refreshIcon() {
    // The tray is told only of a picture that changed: every new icon is a message to it.
    QImage picture = statusImage();
    // One rendered size stands for the whole set: the full icon, with its several sizes and
    // scales, is built only when this picture differs.
    if (picture != shownIcon_) {
        tray_->setIcon(TrayIconImage::icon(shownCells(), hot(), stateColourNow()));
        shownIcon_ = std::move(picture);
    }
    const QString spoken = spokenText();
    if (tray_->toolTip() != spoken) {
        tray_->setToolTip(spoken);
    }
}

void TrayItem::openPanelAt(const QPoint& position) {
    if (!panel_) {
        panel_ = std::make_unique<MenuBarPanel>(model_);
        panel_->setWindowFlags(Qt::Popup);
        connect(panel_.get(), &MenuBarPanel::openMainWindowRequested, this, [this] {
            panel_->hide();
            emit openMainWindowRequested();
        });
        connect(panel_.get(), &MenuBarPanel::quitRequested, this, &TrayItem::quitRequested);
        connect(panel_.get(), &MenuBarPanel::visibilityChanged, this,
                &TrayItem::panelVisibilityChanged);
        // Escape closes the panel, as it closes a menu.
        auto* close = new QAction(panel_.get());
        close->setObjectName(QStringLiteral("closePanel"));
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        panel_->addAction(close);
        connect(close, &QAction::triggered, panel_.get(), &QWidget::hide);
    }
    // The size must be settled before the clamping below, which reads the panel's width and
    // height.
    panel_->adjustSize();
    QPoint topLeft = position;
    if (const QScreen* screen = QGuiApplication::screenAt(position)) {
        const QRect area = screen->availableGeometry();
        // Keeps the panel inside the screen's usable area. With left 0, right 1919 and a panel 300
        // wide, a click at x 1900 moves it to 1619. The inner max covers a panel wider than the
        // area, since std::clamp needs its upper bound not to be below the lower; the panel then
        // starts at the left edge. If no screen contains the point, the position is used as given.
        topLeft.setX(std::clamp(topLeft.x(), area.left(),
                                std::max(area.left(), area.right() - panel_->width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(),
                                std::max(area.top(), area.bottom() - panel_->height())));
    }
    panel_->move(topLeft);
    panel_->show();
}

} // namespace orvane
