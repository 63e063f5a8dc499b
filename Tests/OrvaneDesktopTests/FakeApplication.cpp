/*
 * Serves an application's actions from a worker thread while the test reads them from its own. The
 * two threads meet in activated_, which is guarded by mutex_; the other members that a call reads
 * are set before the object is registered and stay as they are.
 */
#include "OrvaneDesktopTests/FakeApplication.hpp"

#include <QDBusMessage>
#include <QMutexLocker>

namespace orvane::testing {

FakeApplication::FakeApplication(const QString& address, const QString& id, const QString& path,
                                 QStringList actions)
    : connection_(QDBusConnection::connectToBus(address, "fake-application")), id_(id), path_(path),
      actions_(std::move(actions)) {
    // The object moves to the running thread before it is registered, so even the first call is
    // handled there.
    thread_.start();
    moveToThread(&thread_);
    registered_ = connection_.registerObject(path_, this, QDBusConnection::ExportAllSlots) &&
                  connection_.registerService(id_);
}

FakeApplication::~FakeApplication() {
    connection_.unregisterService(id_);
    connection_.unregisterObject(path_);
    QDBusConnection::disconnectFromBus("fake-application");
    // The thread has to have finished before its QThread member is destroyed, as destroying a
    // running one aborts the process.
    thread_.quit();
    thread_.wait();
}

QStringList FakeApplication::activated() const {
    const QMutexLocker lock(&mutex_);
    return activated_;
}

void FakeApplication::Activate(const QVariantMap&) {}

void FakeApplication::ActivateAction(const QString& name, const QVariantList&, const QVariantMap&) {
    if (!actions_.contains(name)) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                       QStringLiteral("No such action"));
        return;
    }
    const QMutexLocker lock(&mutex_);
    activated_.push_back(name);
}

} // namespace orvane::testing
