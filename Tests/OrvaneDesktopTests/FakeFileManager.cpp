/*
 * Takes the file manager's name on a test bus and records what ShowItems is asked to show,
 * answering at once or not at all. There is no thread here, so calls are handled by the event loop
 * of the thread that made the object.
 */
#include "OrvaneDesktopTests/FakeFileManager.hpp"

namespace orvane::testing {

namespace {

constexpr const char* connectionName = "fake-file-manager";
constexpr const char* serviceName = "org.freedesktop.FileManager1";
constexpr const char* objectPath = "/org/freedesktop/FileManager1";

} // namespace

FakeFileManager::FakeFileManager(const QString& address, bool holdAnswers)
    : connection_(QDBusConnection::connectToBus(address, connectionName)),
      holdAnswers_(holdAnswers) {
    registered_ = connection_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) &&
                  connection_.registerService(serviceName);
}

FakeFileManager::~FakeFileManager() {
    connection_.unregisterService(serviceName);
    connection_.unregisterObject(objectPath);
    QDBusConnection::disconnectFromBus(connectionName);
}

// Only the name is given up; the object, its connection and the recorded items stay until
// destruction.
void FakeFileManager::leave() {
    connection_.unregisterService(serviceName);
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString& /*startupId*/) {
    // Recorded before the answer is held back, so a test can see a call that never gets its reply.
    shown_.push_back(uris);
    if (holdAnswers_) {
        // The answer is never sent; the caller waits until it gives up.
        setDelayedReply(true);
    }
}

} // namespace orvane::testing
