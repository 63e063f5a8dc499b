/*
 * Finds icons for paths, programs and icon names. icon() answers from a map and calls the lookup
 * function on a miss. iconOfProgram() first translates an executable into the desktop entry that
 * runs it, using an index built on its first call, and then goes through icon() with the entry's
 * path, so both share one cache. The default lookup reads the entry, and iconNamed() resolves the
 * name found there.
 */
#include "OrvaneApp/Views/Activity/IconCache.hpp"

#include "Platform/CommandSearch.hpp"
#include "Platform/DesktopEntry.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvane {

namespace {

// Entries are small; a larger file is none.
constexpr qint64 entryLimit = 1024 * 1024;

// Gives nothing for a file that cannot be opened or is over the limit; one of exactly 1 MiB still
// passes. The read is bounded as well, in case the file grows after its size was checked.
std::optional<platform::DesktopEntry> entryAt(const QString& path) {
    // QFile follows a link, as the desktop does for a flatpak's exported entry.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > entryLimit) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(entryLimit);
    return platform::parseDesktopEntry(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Programs that start other programs: the entries that run them name the program they start
// elsewhere, so a process of one of these is no entry's application.
bool isLauncher(const QString& program) {
    static const QStringList launchers = {
        QStringLiteral("flatpak"), QStringLiteral("snap"),     QStringLiteral("env"),
        QStringLiteral("sh"),      QStringLiteral("bash"),     QStringLiteral("dash"),
        QStringLiteral("python3"), QStringLiteral("python"),   QStringLiteral("perl"),
        QStringLiteral("gio"),     QStringLiteral("xdg-open"), QStringLiteral("java"),
    };
    // Compares the whole file name without its folder, so "/usr/bin/env" matches but "python3.11"
    // does not.
    return launchers.contains(QFileInfo(program).fileName());
}

// The order matters: iconOfProgram() keeps the first entry it finds for a program, so the user's
// own folders come before the system's.
QStringList defaultEntryFolders() {
    QStringList folders;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    folders << data + QStringLiteral("/applications")
            << data + QStringLiteral("/flatpak/exports/share/applications")
            << QStringLiteral("/var/lib/flatpak/exports/share/applications")
            << QStringLiteral("/usr/local/share/applications")
            << QStringLiteral("/usr/share/applications")
            << QStringLiteral("/var/lib/snapd/desktop/applications");
    return folders;
}

} // namespace

IconCache::IconCache(std::function<QIcon(const QString&)> lookUp,
                     std::optional<QStringList> entryFolders)
    : lookUp_(std::move(lookUp)), entryFolders_(entryFolders.value_or(defaultEntryFolders())) {}

// Whatever the lookup returns is kept, a null icon too, so a path without a picture is not looked
// up again until the map is emptied.
QIcon IconCache::icon(const QString& path) {
    if (const auto found = icons_.constFind(path); found != icons_.constEnd()) {
        return *found;
    }
    QIcon fetched = lookUp_(path);
    // Tested before the insert, so the map can reach 401 icons; the next miss then empties it and
    // starts again with one.
    if (icons_.size() > bound) {
        icons_.clear();
    }
    icons_.insert(path, fetched);
    return fetched;
}

// The index is built once and kept for the life of this object, so entries installed later are not
// seen. A program without an entry gives a null icon, while one whose entry names no usable icon
// gets whatever the lookup falls back to.
QIcon IconCache::iconOfProgram(const QString& executable) {
    if (!programEntries_) {
        programEntries_.emplace();
        const std::string searchPath = platform::commandSearchPath();
        // The first entry of a program wins, in the folders' order, as entry ids do.
        for (const QString& folder : entryFolders_) {
            const QDir entries(folder);
            for (const QString& name :
                 entries.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
                const QString path = entries.filePath(name);
                const auto entry = entryAt(path);
                if (!entry || entry->noDisplay || entry->hidden || !entry->exec ||
                    entry->flatpakID || entry->snapName) {
                    continue;
                }
                const auto word = platform::execProgram(*entry->exec);
                const auto program =
                    word ? platform::programOfCommand(*word, searchPath) : std::nullopt;
                if (!program) {
                    continue;
                }
                const QString named = QString::fromStdString(*program);
                const QString real = QFileInfo(named).canonicalFilePath();
                // Both names are tested because a link with an ordinary name may lead to a
                // launcher, which would give that launcher's processes the wrong picture.
                if (isLauncher(named) || isLauncher(real)) {
                    continue;
                }
                // A link such as /usr/bin/app to /opt/app/app is stored under both paths, so
                // either one finds the entry. The resolved path is empty when the file does not
                // exist and is then skipped.
                for (const QString& key : {named, real}) {
                    if (!key.isEmpty() && !programEntries_->contains(key)) {
                        programEntries_->insert(key, path);
                    }
                }
            }
        }
    }
    const auto found = programEntries_->constFind(executable);
    return found == programEntries_->constEnd() ? QIcon() : icon(*found);
}

QIcon IconCache::iconNamed(const QString& name) {
    if (name.isEmpty()) {
        return {};
    }
    // An absolute path is final: if the file is missing, neither the theme nor the pixmaps folder
    // is tried.
    if (QFileInfo(name).isAbsolute()) {
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    }
    // Some entries name the theme's file rather than its icon ("gvim.png").
    QString themeName = name;
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (themeName.endsWith(QLatin1String(extension))) {
            // Each of the listed extensions is four characters long with its dot, so "gvim.png"
            // becomes "gvim".
            themeName.chop(4);
        }
    }
    QIcon themed = QIcon::fromTheme(themeName);
    if (!themed.isNull()) {
        return themed;
    }
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        const QString legacy =
            QStringLiteral("/usr/share/pixmaps/") + themeName + QLatin1String(extension);
        if (QFileInfo::exists(legacy)) {
            return QIcon(legacy);
        }
    }
    return {};
}

// A path that does not end in ".desktop" gets the generic icon without the file being read. An
// entry that cannot be read, names no icon or names one that is not found ends at the same icon.
QIcon IconCache::iconForPath(const QString& path) {
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (path.endsWith(QLatin1String(".desktop"))) {
        const auto entry = entryAt(path);
        const QIcon named =
            entry && entry->icon ? iconNamed(QString::fromStdString(*entry->icon)) : QIcon();
        return named.isNull() ? generic : named;
    }
    return generic;
}

} // namespace orvane
