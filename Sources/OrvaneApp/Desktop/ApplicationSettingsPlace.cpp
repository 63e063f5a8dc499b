/*
 * Sets the names Qt builds the settings path from, then asks a default QSettings for that path, so
 * the names must come first.
 */
#include "OrvaneApp/Desktop/ApplicationSettingsPlace.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace orvane {

void useApplicationSettingsPlace() {
    const QString name = QStringLiteral("Kestrin");
    QCoreApplication::setOrganizationName(name);
    QCoreApplication::setApplicationName(name);
    const QFileInfo settingsFile(QSettings().fileName());
    const QDir configFolder = settingsFile.dir().absoluteFilePath(QStringLiteral(".."));
    const QString earlierFolder =
        configFolder.absoluteFilePath(QStringLiteral("Unknown Organization"));
    const QString earlierFile = earlierFolder + QStringLiteral("/") + settingsFile.fileName();
    // A file already in the new place wins, and the earlier one is then left untouched.
    if (settingsFile.exists() || !QFileInfo::exists(earlierFile)) {
        return;
    }
    // The rename does not create folders, so the target folder is made first.
    if (QDir().mkpath(settingsFile.absolutePath()) &&
        QFile::rename(earlierFile, settingsFile.absoluteFilePath())) {
        // Only when nothing else is kept there.
        QDir().rmdir(earlierFolder);
    }
}

} // namespace orvane
