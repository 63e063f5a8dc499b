#pragma once

#include "Platform/ChildProcess.hpp"
#include "Support/TestBusConfiguration.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <gio/gio.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

// A message bus of the test's own standing in for the system bus: a dbus-daemon child with
// the permissive test policy and no service folders (TestBusConfiguration), listening on the
// socket `socket`, its configuration written into `configurationFolder`. Ended when the
// object goes. Stand-ins for system services connect to it with `connectService`.
class TestSystemBus {
public:
    TestSystemBus(const std::filesystem::path& socket,
                  const std::filesystem::path& configurationFolder)
        : address_("unix:path=" + socket.string()) {
        platform::LaunchOptions options;
        options.standardOutput = platform::Redirection::nullDevice();
        options.standardError = platform::Redirection::nullDevice();
        const auto configuration = writeTestBusConfiguration(configurationFolder, address_);
        bus_.emplace(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--nofork", "--config-file=" + configuration.string()},
            options);
    }

    // "unix:path=…", for DBUS_SYSTEM_BUS_ADDRESS.
    const std::string& address() const { return address_; }

    // A connection of a stand-in service, made once the bus listens (its socket exists from
    // its bind, a moment before); null when it never does. The caller closes and unrefs it.
    GDBusConnection* connectService() const {
        GDBusConnection* connection = nullptr;
        for (int attempt = 0; attempt < 500 && connection == nullptr; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            connection = g_dbus_connection_new_for_address_sync(
                address_.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
        }
        return connection;
    }

    // Asks the bus for `name`; false when it refused.
    static bool ownName(GDBusConnection* connection, const char* name) {
        GVariant* owned = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        if (owned == nullptr) {
            return false;
        }
        g_variant_unref(owned);
        return true;
    }

private:
    std::string address_;
    std::optional<platform::ChildProcess> bus_;
};

// The thread of a stand-in service on a TestSystemBus: it connects, lets `registration` put the
// service's objects and names on the bus, then answers calls until the object goes. Declare it
// as the last member of the stand-in, so that it starts once the stand-in's state is made and
// stops before that state goes.
class StandInService {
public:
    // Registers the objects and names; false when the bus refused any.
    using Registration = std::function<bool(GDBusConnection*)>;

    StandInService(const TestSystemBus& bus, Registration registration) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([&] {
            g_main_context_push_thread_default(context_);
            connection_ = bus.connectService();
            ready.set_value(connection_ != nullptr && registration(connection_));
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        ready_ = started.get();
    }

    ~StandInService() {
        g_main_loop_quit(loop_);
        thread_.join();
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Whether it is on the bus with everything registered.
    bool ready() const { return ready_; }
    GDBusConnection* connection() const { return connection_; }

private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    bool ready_ = false;
};

} // namespace orvane::testing
