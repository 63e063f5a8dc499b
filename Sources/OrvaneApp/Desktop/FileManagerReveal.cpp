#include "OrvaneApp/Desktop/FileManagerReveal.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

namespace orvane {

namespace {

void openFolderOf(const std::string& item) {
    const auto folder = PathUtil::parent(item).value_or(item);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

} // namespace

FileManagerReveal::FileManagerReveal() : FileManagerReveal(QDBusConnection::sessionBus()) {}

FileManagerReveal::FileManagerReveal(QDBusConnection connection)
    : connection_(std::move(connection)) {}

void FileManagerReveal::reveal(const std::string& item) const {
    if (!connection_.isConnected()) {
        openFolderOf(item);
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
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [item](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             openFolderOf(item);
                         }
                         finished->deleteLater();
                     });
}

} // namespace orvane
