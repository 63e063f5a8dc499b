#pragma once

#include "Support/TestBus.hpp"

#include <atomic>
#include <functional>
#include <future>
#include <gio/gio.h>
#include <thread>

namespace orvane::testing {

// Asks the bus for `name` on `connection`; false when it refused.
inline bool ownBusName(GDBusConnection* connection, const char* name) {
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

// The thread of a stand-in service on a TestBus: it connects, lets `registration` put the
// service's objects and names on the bus, then answers calls until the object goes. Declare it
// as the last member of the stand-in, so that it starts once the stand-in's state is made and
// stops before that state goes.
//
// The end is a state the thread checks between iterations of its context, not a quit of a
// main loop: a quit sent before the loop ran would be lost, and the join would wait for ever.
class StandInService {
public:
    // Registers the objects and names; false when the bus refused any.
    using Registration = std::function<bool(GDBusConnection*)>;

    StandInService(const TestBus& bus, Registration registration) {
        context_ = g_main_context_new();
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([&] {
            g_main_context_push_thread_default(context_);
            connection_ = connect(bus);
            ready.set_value(connection_ != nullptr && registration(connection_));
            while (!ending_.load()) {
                g_main_context_iteration(context_, TRUE);
            }
            g_main_context_pop_thread_default(context_);
        });
        ready_ = started.get();
    }

    ~StandInService() {
        ending_.store(true);
        g_main_context_wakeup(context_);
        thread_.join();
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_context_unref(context_);
    }

    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Whether it is on the bus with everything registered.
    bool ready() const { return ready_; }
    GDBusConnection* connection() const { return connection_; }

private:
    // Null when the bus never listened.
    static GDBusConnection* connect(const TestBus& bus) {
        if (!bus.listening()) {
            return nullptr;
        }
        return g_dbus_connection_new_for_address_sync(
            bus.address().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    GMainContext* context_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::atomic<bool> ending_{false};
    std::thread thread_;
    bool ready_ = false;
};

} // namespace orvane::testing
