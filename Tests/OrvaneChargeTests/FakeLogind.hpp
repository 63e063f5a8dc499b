#pragma once

#include "Platform/ChildProcess.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBusConfiguration.hpp"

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
    FakeLogind() {
        const auto socket = folder.path() / "bus";
        platform::LaunchOptions options;
        options.standardOutput = platform::Redirection::nullDevice();
        options.standardError = platform::Redirection::nullDevice();
        const auto configuration =
            writeTestBusConfiguration(folder.path(), "unix:path=" + socket.string());
        bus_.emplace(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--nofork", "--config-file=" + configuration.string()},
            options);
        address_ = "unix:path=" + socket.string();
        for (int attempt = 0; attempt < 500 && !std::filesystem::exists(socket); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { serve(ready); });
        ready_ = started.get();
    }

    ~FakeLogind() {
        g_main_loop_quit(loop_);
        thread_.join();
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        for (const int lock : locks_) {
            ::close(lock);
        }
    }

    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }
    int inhibitions() const { return inhibitions_; }

    // Whether every lock handed out has been given back.
    bool released() {
        std::lock_guard guard(mutex_);
        for (const int lock : locks_) {
            pollfd watched{lock, POLLIN, 0};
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
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", sleeping), nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    void serve(std::promise<bool>& ready) {
        g_main_context_push_thread_default(context_);
        // The bus's socket exists from its bind, a moment before the bus listens on it.
        for (int attempt = 0; attempt < 500 && connection_ == nullptr; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            connection_ = g_dbus_connection_new_for_address_sync(
                address_.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
        }
        bool registered = false;
        if (connection_ != nullptr) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.freedesktop.login1.Manager'>"
                "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' "
                "direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                "<arg type='h' direction='out'/></method>"
                "<signal name='PrepareForSleep'><arg type='b'/></signal>"
                "</interface></node>",
                nullptr);
            static const GDBusInterfaceVTable table{&FakeLogind::onCall, nullptr, nullptr, {}};
            registered = g_dbus_connection_register_object(connection_, "/org/freedesktop/login1",
                                                           node->interfaces[0], &table, this,
                                                           nullptr, nullptr) != 0;
            g_dbus_node_info_unref(node);
            GVariant* owned = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            registered = registered && owned != nullptr;
            if (owned != nullptr) {
                g_variant_unref(owned);
            }
        }
        ready.set_value(registered);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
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
            self->locks_.push_back(ends[0]);
        }
        // Counted before the reply, so a caller that has its lock also sees the count.
        ++self->inhibitions_;
        GUnixFDList* list = g_unix_fd_list_new_from_array(&ends[1], 1); // takes the write end
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                                list);
        g_object_unref(list);
    }

    TemporaryFolder folder;
    std::optional<platform::ChildProcess> bus_;
    std::string address_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    bool ready_ = false;
    std::atomic<int> inhibitions_{0};
    std::mutex mutex_;
    std::vector<int> locks_;
};

} // namespace orvane::testing
