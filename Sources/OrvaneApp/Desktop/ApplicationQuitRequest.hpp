#pragma once

#include <QDBusConnection>
#include <string>

namespace orvane {

// The desktop's own request to a running application to quit: its "quit" action through the
// org.freedesktop.Application interface that applications built on the common toolkits export
// on the session bus under their desktop-entry id (what Ctrl+Q does in them). The application
// is never started for it. Blocks the caller until the application answers, at most
// `timeoutMilliseconds`.
class ApplicationQuitRequest {
public:
    static constexpr int timeoutMilliseconds = 1500;

    explicit ApplicationQuitRequest(QDBusConnection connection = QDBusConnection::sessionBus());

    // True when the application of `applicationID` is on the bus and took the request; false
    // when it is not there, exports no such interface, has no quit action or does not answer.
    bool ask(const std::string& applicationID) const;

    // The object path an application of `applicationID` exports the interface at: the id with
    // "." as "/" and "-" as "_", after a "/".
    static QString objectPath(const std::string& applicationID);

private:
    QDBusConnection connection_;
};

} // namespace orvane
