#pragma once

#include "Platform/FileDescriptor.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orvane::platform {

// Tells a root service when the system is about to sleep and when it has woken, and lets it
// finish its work first. Backed by logind on the system bus: the notifier holds a "delay"
// inhibitor lock for sleep, so the system waits (at most logind's InhibitDelayMaxSec) until
// the service calls allowSleep(); after the wake it takes a fresh lock.
//
// The bus messages arrive on GDBus's own worker thread and are handed on through a pipe, so
// the owner handles them on its thread when `descriptor()` turns readable.
class SystemSleepNotifier {
public:
    enum class Event { willSleep, hasPoweredOn };

    // Absent when the system bus or logind does not answer; `who` names the service in
    // logind's list of inhibitors.
    static std::unique_ptr<SystemSleepNotifier> connect(const std::string& who);

    ~SystemSleepNotifier();
    SystemSleepNotifier(const SystemSleepNotifier&) = delete;
    SystemSleepNotifier& operator=(const SystemSleepNotifier&) = delete;

    // Readable while events wait.
    int descriptor() const { return readEnd_.get(); }
    // The events that arrived, oldest first; never blocks.
    std::vector<Event> events();
    // Gives up the lock, so that the system goes to sleep now.
    void allowSleep();
    // Takes the lock again (after a wake); false when logind refused it.
    bool holdSleep();

    struct Connection;

private:
    SystemSleepNotifier(std::unique_ptr<Connection> connection, FileDescriptor readEnd,
                        std::string who);

    std::unique_ptr<Connection> connection_;
    FileDescriptor readEnd_;
    FileDescriptor lock_;
    std::string who_;
};

} // namespace orvane::platform
