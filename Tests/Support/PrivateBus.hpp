#pragma once
// A message bus of the test's own: a dbus-daemon child with the session policy, listening in
// the temporary folder, ended when the object goes. Desktop services of our own making are
// registered on it, so nothing reaches the user's real desktop.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvane::testing {

class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram("/usr/bin/dbus-daemon");
        daemon_.setArguments({"--session", "--nofork", "--nopidfile", "--print-address"});
        daemon_.start(QIODevice::ReadOnly);
        // The daemon prints its address once it listens; the wait ends at that line.
        while (daemon_.waitForStarted() && !daemon_.canReadLine() && daemon_.waitForReadyRead()) {
        }
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not start.
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace orvane::testing
