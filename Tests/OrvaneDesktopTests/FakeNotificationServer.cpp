/*
 * Answers Notify by recording the number to replace, choosing the notification's number and
 * storing its content under it.
 */
#include "OrvaneDesktopTests/FakeNotificationServer.hpp"

namespace orvane::testing {

uint FakeNotificationServer::Notify(const QString& application, uint replacesId,
                                    const QString& icon, const QString& summary,
                                    const QString& body, const QStringList& /*actions*/,
                                    const QVariantMap& hints, int /*timeout*/) {
    replaceRequests_.push_back(replacesId);
    // Numbers start at 1, so 0 is never on screen and gets a new one, as does a number the user
    // has closed.
    const uint id = shown_.contains(replacesId) ? replacesId : ++lastId_;
    shown_[id] = {application, summary, body, icon,
                  hints.value(QStringLiteral("desktop-entry")).toString()};
    return id;
}

} // namespace orvane::testing
