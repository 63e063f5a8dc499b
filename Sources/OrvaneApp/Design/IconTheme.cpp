#include "OrvaneApp/Design/IconTheme.hpp"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QStringList>

namespace orvane::design {

void useInstalledIconTheme() {
    // A platform without a desktop theme plugin (offscreen, a bare window manager) names no
    // folder to look in; the freedesktop places are where the themes are installed.
    QStringList searchPaths = QIcon::themeSearchPaths();
    QStringList places{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        places.append(data + QStringLiteral("/icons"));
    }
    // Flatpak exports its applications' icons here; a session that did not add the exports
    // to XDG_DATA_DIRS (a bare window manager, a terminal started elsewhere) would show those
    // applications without their own icons.
    places.append(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/flatpak/exports/share/icons"));
    places.append(QStringLiteral("/var/lib/flatpak/exports/share/icons"));
    for (const QString& place : places) {
        if (!searchPaths.contains(place) && QFileInfo(place).isDir()) {
            searchPaths.append(place);
        }
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QStringLiteral("hicolor")) {
        return;
    }
    for (const char* theme : {"Adwaita", "breeze", "Papirus", "elementary", "gnome"}) {
        for (const QString& folder : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(theme) +
                                  QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QLatin1String(theme));
                return;
            }
        }
    }
}

} // namespace orvane::design
