#pragma once
// The pictures of applications and processes, fetched once per path and kept for later
// redraws. The cache is emptied as a whole when it passes its bound, so it keeps no order list.

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orvane {

class IconCache {
public:
    static constexpr qsizetype bound = 400;

    // `lookUp` finds the icon of a path on a miss; by default from the path's desktop entry
    // and the icon theme. `entryFolders` are where the entries of running programs are looked
    // for; by default the user's, the flatpak exports and the system's.
    explicit IconCache(std::function<QIcon(const QString&)> lookUp = &iconForPath,
                       std::optional<QStringList> entryFolders = std::nullopt);

    QIcon icon(const QString& path);
    // The icon of the desktop entry whose program is `executable` (its path as the process
    // table shows it, links resolved); a null icon when no entry runs it.
    QIcon iconOfProgram(const QString& executable);
    qsizetype size() const { return icons_.size(); }

    // The icon a desktop entry names (its Icon= key, a theme name or a file), the icon of an
    // image file, or the generic executable icon; a symbolic link to an entry (a flatpak
    // export) is followed.
    static QIcon iconForPath(const QString& path);
    // The icon an entry's Icon= value names: an image file by its path, else the theme's icon
    // of that name (a file extension left out), else the legacy pixmaps folder's image; a
    // null icon when none exists.
    static QIcon iconNamed(const QString& name);

private:
    std::function<QIcon(const QString&)> lookUp_;
    QStringList entryFolders_;
    QHash<QString, QIcon> icons_;
    // Program path to the entry that runs it, read once on the first program asked for.
    std::optional<QHash<QString, QString>> programEntries_;
};

} // namespace orvane
