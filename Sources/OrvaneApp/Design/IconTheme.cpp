#include "OrvaneApp/Design/IconTheme.hpp"

#include <QFileInfo>
#include <QIcon>
#include <QStringList>

namespace orvane::design {

void useInstalledIconTheme() {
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
