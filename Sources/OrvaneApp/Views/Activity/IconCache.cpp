#include "OrvaneApp/Views/Activity/IconCache.hpp"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace orvane {

namespace {

QString desktopEntryIcon(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream stream(&file);
    bool inEntry = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("Icon="))) {
            return line.mid(5).trimmed();
        }
    }
    return {};
}

} // namespace

IconCache::IconCache(std::function<QIcon(const QString&)> lookUp) : lookUp_(std::move(lookUp)) {}

QIcon IconCache::icon(const QString& path) {
    if (const auto found = icons_.constFind(path); found != icons_.constEnd()) {
        return *found;
    }
    QIcon fetched = lookUp_(path);
    if (icons_.size() > bound) {
        icons_.clear();
    }
    icons_.insert(path, fetched);
    return fetched;
}

QIcon IconCache::iconForPath(const QString& path) {
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (path.endsWith(QLatin1String(".desktop"))) {
        const QString name = desktopEntryIcon(path);
        if (name.isEmpty()) {
            return generic;
        }
        if (QFileInfo(name).isAbsolute()) {
            return QFileInfo::exists(name) ? QIcon(name) : generic;
        }
        return QIcon::fromTheme(name, generic);
    }
    return generic;
}

} // namespace orvane
