#include "OrvaneApp/Desktop/SingleInstance.hpp"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr int connectMilliseconds = 2000;

} // namespace

QString SingleInstance::defaultSocketPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists()) {
        return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("kestrin-app.socket"));
    }
    return QDir::temp().filePath(QStringLiteral("kestrin-app-%1.socket").arg(::geteuid()));
}

SingleInstance::SingleInstance(QString socketPath, uid_t allowedUser, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), allowedUser_(allowedUser),
      server_(new QLocalServer(this)) {
    // Only the user may connect at all; the peer check below holds even where the folder
    // would allow more.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    server_->close();
}

bool SingleInstance::listen() {
    // Asked first: with access options set, Qt binds in a private folder and renames the socket
    // into place, which would silently take the path from a running instance.
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(connectMilliseconds)) {
        return false;
    }
    // Nobody answers: a file left by a crashed run, if any.
    QLocalServer::removeServer(socketPath_);
    return server_->listen(socketPath_);
}

bool SingleInstance::send(const QString& socketPath, const QList<QByteArray>& request) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectMilliseconds)) {
        return false;
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << request;
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(connectMilliseconds)) {
            return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(connectMilliseconds);
    }
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool known = ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET,
                                        SO_PEERCRED, &peer, &length) == 0;
        if (!known || peer.uid != allowedUser_) {
            ++refused_;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maximumRequestBytes) {
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readFrom(socket);
            socket->deleteLater();
        });
        if (socket->state() != QLocalSocket::ConnectedState) {
            // The sender may already be gone with its request in the buffer.
            readFrom(socket);
            socket->deleteLater();
        }
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    const QByteArray bytes = socket->readAll();
    if (bytes.size() > maximumRequestBytes) {
        return;
    }
    QDataStream stream(bytes);
    QList<QByteArray> request;
    stream >> request;
    if (stream.status() != QDataStream::Ok) {
        return;
    }
    emit requestReceived(request);
}

} // namespace orvane
