#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/StandInService.hpp"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// A message bus of the test's own (a dbus-daemon child with the permissive session policy
// and no system services, on a socket in a temporary folder)
// with a stand-in for logind on it: it hands out sleep inhibitor locks and sends
// PrepareForSleep when told to. `address()` goes into DBUS_SYSTEM_BUS_ADDRESS.
class FakeLogind {
public:
    bool ready() const { return service_.ready(); }
    const std::string& address() const { return bus_.address(); }
    int inhibitions() const { return inhibitions_; }

    // Whether every lock handed out has been given back.
    bool released() {
        std::lock_guard guard(mutex_);
        for (const auto& lock : locks_) {
            pollfd watched{lock.get(), POLLIN, 0};
            if (::poll(&watched, 1, 0) != 1 || (watched.revents & POLLHUP) == 0) {
                return false;
            }
        }
        return true;
    }

    // The lock's last copy may be dropped a moment after the client let go of it.
    bool releasedWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!released()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void prepareForSleep(bool sleeping) {
        g_dbus_connection_emit_signal(service_.connection(), nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", sleeping), nullptr);
        g_dbus_connection_flush_sync(service_.connection(), nullptr, nullptr);
    }

private:
    bool registerObjects(GDBusConnection* connection) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.login1.Manager'>"
            "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' "
            "direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='h' direction='out'/></method>"
            "<signal name='PrepareForSleep'><arg type='b'/></signal>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable table{&FakeLogind::onCall, nullptr, nullptr, {}};
        const bool registered = g_dbus_connection_register_object(
                                    connection, "/org/freedesktop/login1", node->interfaces[0],
                                    &table, this, nullptr, nullptr) != 0;
        g_dbus_node_info_unref(node);
        return registered && ownBusName(connection, "org.freedesktop.login1");
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<FakeLogind*>(data);
        int ends[2];
        if (g_strcmp0(method, "Inhibit") != 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation,
                                                       "org.freedesktop.DBus.Error.Failed", "no");
            return;
        }
        {
            std::lock_guard guard(self->mutex_);
            self->locks_.emplace_back(ends[0]);
        }
        // Counted before the reply, so a caller that has its lock also sees the count.
        ++self->inhibitions_;
        GUnixFDList* list = g_unix_fd_list_new_from_array(&ends[1], 1); // takes the write end
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                                list);
        g_object_unref(list);
    }

    TemporaryFolder folder;
    TestBus bus_{folder.path() / "bus", folder.path()};
    std::atomic<int> inhibitions_{0};
    std::mutex mutex_;
    std::vector<platform::FileDescriptor> locks_;
    StandInService service_{
        bus_, [this](GDBusConnection* connection) { return registerObjects(connection); }};
};

} // namespace orvane::testing
