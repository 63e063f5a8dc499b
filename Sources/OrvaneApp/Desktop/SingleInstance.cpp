#include "OrvaneApp/Desktop/SingleInstance.hpp"

#include "OrvaneCore/Application/InstanceSocket.hpp"

#include <QDataStream>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <optional>
#include <unistd.h>

namespace orvane {

namespace {

constexpr int connectMilliseconds = 2000;

// Reads a request as QDataStream writes a list of byte strings, trusting no count: each
// entry takes at least its 4-byte length, so a count larger than the bytes received allow is
// a lie, and is refused before anything is reserved for it.
std::optional<QList<QByteArray>> decodeRequest(const QByteArray& bytes) {
    QDataStream stream(bytes);
    quint32 count = 0;
    stream >> count;
    const qsizetype entryBytes = sizeof(quint32);
    if (stream.status() != QDataStream::Ok ||
        static_cast<qsizetype>(count) > (bytes.size() - entryBytes) / entryBytes) {
        return std::nullopt;
    }
    QList<QByteArray> request;
    request.reserve(static_cast<qsizetype>(count));
    for (quint32 index = 0; index < count; ++index) {
        QByteArray entry;
        stream >> entry;
        if (stream.status() != QDataStream::Ok) {
            return std::nullopt;
        }
        request.append(std::move(entry));
    }
    return request;
}

} // namespace

QString SingleInstance::defaultSocketPath() {
    return QFile::decodeName(QByteArray::fromStdString(InstanceSocket::path().native()));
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
    socketPath_ = QFile::decodeName(QByteArray::fromStdString(
        InstanceSocket::preparePrivateFolder(QFile::encodeName(socketPath_).toStdString())
            .native()));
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
    // Paths to archive are said only to this user's own instance.
    const auto peer = InstanceSocket::peerUser(static_cast<int>(socket.socketDescriptor()));
    if (!peer || *peer != ::geteuid()) {
        socket.abort();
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
        const auto peer = InstanceSocket::peerUser(static_cast<int>(socket->socketDescriptor()));
        if (!peer || *peer != allowedUser_) {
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
    if (const auto request = decodeRequest(bytes)) {
        emit requestReceived(*request);
    }
}

} // namespace orvane
