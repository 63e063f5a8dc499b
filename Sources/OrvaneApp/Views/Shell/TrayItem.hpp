#pragma once
// The tray item and its panel. The item exists only while the menu-bar setting is on and the
// desktop has a tray (a StatusNotifierItem host, or XEmbed); without a tray there is no item
// and the setting is left as it is. The item's icon is a square made for a panel (the first
// chosen live figure, or the brand glyph with a dot, or the thermometer when the machine is
// hot) in the colour of the machine's state, handed to the tray only when it changed; its
// tooltip carries the spoken text of every figure. Activating it opens the panel at the
// pointer.

#include "OrvaneApp/Views/Shell/TrayText.hpp"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

class QSystemTrayIcon;

namespace orvane {

class AppModel;
class MenuBarPanel;
class RefreshScheduler;

class TrayItem : public QObject {
    Q_OBJECT

public:
    // `trayAvailable` says whether the desktop has a tray now (asked on every change).
    TrayItem(AppModel& model, std::function<bool()> trayAvailable, QObject* parent = nullptr);
    ~TrayItem() override;

    // The tray item, or null while there is none.
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    // The panel (made on first opening), or null.
    MenuBarPanel* panel() const { return panel_.get(); }

    // Opens the panel as a popup with its top-left corner near `position`, kept on screen.
    void openPanelAt(const QPoint& position);

    // The tooltip the item carries: the spoken text of the status image.
    QString spokenText() const;
    // The item's icon, drawn at `side` pixels (at scale 2) in the state colour.
    QImage statusImage(int side = 22) const;

    // Asks the desktop again whether it has a tray (after a tray host came or went).
    void trayAvailabilityChanged();

signals:
    void openMainWindowRequested();
    void quitRequested();
    void panelVisibilityChanged(bool visible);
    // The item went because the desktop's tray went, while the setting stays on.
    void trayLost();

private:
    void refresh();
    void refreshIcon();
    bool hot() const;
    // The chosen figures that the status image holds.
    std::vector<TrayCell> shownCells() const;
    QColor stateColourNow() const;

    AppModel& model_;
    std::function<bool()> trayAvailable_;
    RefreshScheduler* refresh_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<MenuBarPanel> panel_;
    QImage shownIcon_;
};

} // namespace orvane
