/*
 * Asks the file manager service over D-Bus to show an item, without waiting for the reply. A
 * missing connection or an error reply leads to openFolderOf(), which opens the folder around the
 * item and speaks to `told` only if that fails as well. Success is silent.
 */
#include "OrvaneApp/Desktop/FileManagerReveal.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/FolderOpener.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QUrl>

namespace orvane {

namespace {

// Opens the item's folder; says so when nothing can.
void openFolderOf(const std::string& item, const FileManagerReveal::FolderOpener& openFolder,
                  const FileManagerReveal::Told& told) {
    // For "/tmp/a.txt" this is the folder /tmp; an item without a parent is opened itself.
    const auto folder = PathUtil::parent(item).value_or(item);
    if (!openFolder(folder) && told) {
        told(FileManagerReveal::notShown(item));
    }
}

} // namespace

FileManagerReveal::FileManagerReveal(Told told)
    : FileManagerReveal(QDBusConnection::sessionBus(), std::move(told)) {}

// An empty `openFolder` is replaced here, so reveal() can call openFolder_ without testing it.
// `told` may stay empty and is tested before use.
FileManagerReveal::FileManagerReveal(QDBusConnection connection, Told told,
                                     FolderOpener openFolder)
    : connection_(std::move(connection)), told_(std::move(told)),
      openFolder_(openFolder ? std::move(openFolder)
                             : FolderOpener(platform::openFolderWithAssociatedApplication)) {}

std::string FileManagerReveal::notShown(const std::string& item) {
    return "\u201c" + PathUtil::lastComponent(item) +
           "\u201d could not be shown: no file manager is set up.";
}

void FileManagerReveal::reveal(const std::string& item) const {
    if (!connection_.isConnected()) {
        openFolderOf(item, openFolder_, told_);
        return;
    }
    auto call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                       QString::fromLatin1(service), QStringLiteral("ShowItems"));
    // A URI carries spaces and non-ASCII letters percent-encoded.
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(item))
                            .toString(QUrl::FullyEncoded)}
         << QString();
    // The application owns the wait: an answer that never comes (the connection closed first)
    // leaves the watcher to go with the application rather than leak.
    auto* watcher =
        new QDBusPendingCallWatcher(connection_.asyncCall(call), QCoreApplication::instance());
    // The callbacks are copied and the watcher is its own context, so the reply is still handled
    // after this FileManagerReveal is gone. Capturing `this` would tie the reply to the object's
    // lifetime.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [item, open = openFolder_, told = told_](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             openFolderOf(item, open, told);
                         }
                         finished->deleteLater();
                     });
}

} // namespace orvane
