#pragma once
// A message bus of the test's own: a dbus-daemon child with the session policy, listening in
// the temporary folder, ended when the object goes. Desktop services of our own making are
// registered on it, so nothing reaches the user's real desktop, and none of the system's
// services is ever started on it (see TestBusConfiguration).

#include "Support/TemporaryFolder.hpp"
#include "Support/TestBusConfiguration.hpp"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvane::testing {

class PrivateBus {
public:
    PrivateBus() {
        const auto configuration =
            writeTestBusConfiguration(folder_.path(), "unix:tmpdir=" + folder_.string());
        daemon_.setProgram("/usr/bin/dbus-daemon");
        daemon_.setArguments({"--config-file=" + QString::fromStdString(configuration.string()),
                              "--nofork", "--nopidfile", "--print-address"});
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
    TemporaryFolder folder_;
    QProcess daemon_;
    QString address_;
};

} // namespace orvane::testing
