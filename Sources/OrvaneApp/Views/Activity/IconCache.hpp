#pragma once
// The pictures of applications and processes, fetched once per path and kept for later
// redraws. The cache is emptied as a whole when it passes its bound, so it keeps no order list.

#include <QHash>
#include <QIcon>
#include <QString>
#include <functional>

namespace orvane {

class IconCache {
public:
    static constexpr qsizetype bound = 400;

    // `lookUp` finds the icon of a path on a miss; by default from the path's desktop entry
    // and the icon theme.
    explicit IconCache(std::function<QIcon(const QString&)> lookUp = &iconForPath);

    QIcon icon(const QString& path);
    qsizetype size() const { return icons_.size(); }

    // The icon a desktop entry names (its Icon= key, a theme name or a file), the icon of an
    // image file, or the generic executable icon.
    static QIcon iconForPath(const QString& path);

private:
    std::function<QIcon(const QString&)> lookUp_;
    QHash<QString, QIcon> icons_;
};

} // namespace orvane
