#pragma once
// One running application per user: the first instance listens on a local socket in the
// user's runtime folder, and a later start hands it its request (paths to archive or open,
// or just "come forward") and ends. Only connections from the same user are heard: the peer's
// user id is read from the socket (SO_PEERCRED) and any other is refused unread, and a sender
// says its request only to a listener of its own user.
//
// A request is a list of byte strings (paths are bytes here); an empty list asks the running
// instance to show its window.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace orvane {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The largest request read; a longer one is dropped.
    static constexpr qint64 maximumRequestBytes = 4 * 1024 * 1024;

    // "kestrin-app.socket" in the user's private runtime folder, or in a private folder of the
    // temporary folder named with the user id (InstanceSocket::path).
    static QString defaultSocketPath();

    // Listens at `socketPath` for connections of `allowedUser` (by default the running user).
    explicit SingleInstance(QString socketPath, uid_t allowedUser = ::geteuid(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the first instance: true when listening, false when another instance answers
    // at the path. A socket file that nobody answers is left over from a crashed run and is
    // replaced. The socket's folder is made private first, or passed by for a private one
    // (InstanceSocket::preparePrivateFolder); throws InstanceSocketError when neither can be.
    bool listen();
    // Where it listens or tried to: the path given, or the private one `listen` chose.
    const QString& socketPath() const { return socketPath_; }

    // Sends `request` to the instance listening at `socketPath` and waits (bounded) until it
    // has been written. False when no instance of this user answers there: a listener of
    // another user (SO_PEERCRED) is told nothing.
    static bool send(const QString& socketPath, const QList<QByteArray>& request);

    // Connections refused so far because they came from another user.
    int refusedConnections() const { return refused_; }

signals:
    void requestReceived(const QList<QByteArray>& request);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString socketPath_;
    uid_t allowedUser_;
    QLocalServer* server_;
    int refused_ = 0;
};

} // namespace orvane
