#pragma once
// The tray item and its panel. The item exists only while the menu-bar setting is on and the
// desktop has a tray (a StatusNotifierItem host, or XEmbed); without a tray there is no item
// and the setting is left as it is. A tray icon is square, so the item shows the brand glyph
// (the thermometer when the machine is hot) in the colour of the machine's state, and its
// tooltip carries the label's spoken text. Activating it opens the panel at the pointer.

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace orvane {

class AppModel;
class MenuBarPanel;
class RefreshScheduler;

class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    // `trayAvailable` says whether the desktop has a tray now (asked on every change).
    MenuBarExtra(AppModel& model, std::function<bool()> trayAvailable, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // The tray item, or null while there is none.
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    // The panel (made on first opening), or null.
    MenuBarPanel* panel() const { return panel_.get(); }

    // Opens the panel as a popup with its top-left corner near `position`, kept on screen.
    void openPanelAt(const QPoint& position);

    // The tooltip the item carries: the spoken text of the status image.
    QString spokenText() const;

signals:
    void openMainWindowRequested();
    void quitRequested();
    void panelVisibilityChanged(bool visible);

private:
    void refresh();
    void refreshIcon();

    AppModel& model_;
    std::function<bool()> trayAvailable_;
    RefreshScheduler* refresh_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<MenuBarPanel> panel_;
};

} // namespace orvane
