/*
 * Plays systemd and UPower to the code under test on a private message bus, with answers the test
 * can change while it runs. Construction makes the configuration folder, starts the bus daemon,
 * then starts a service thread that exports four objects and claims two bus names. From then on
 * that thread answers method calls and property reads, while the test's thread changes the state
 * through the setters. Both sides meet only in the three optional states, each access made under
 * one mutex.
 */
#pragma once

#include "Support/StandInService.hpp"

#include <filesystem>
#include <gio/gio.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A system bus of the test's own (a dbus-daemon child with the permissive test policy and no
// service folders) listening at `socket`, with stand-ins for systemd (one unit's file and
// active state) and UPower (one battery's charge threshold) on it. What they answer is set
// through the setters at any time; an unset state is an answer systemd or UPower gives when
// it does not know the unit or the property.
class SystemServicesStandIn {
public:
    // A default one describes a battery that supports thresholds but has them off, with the range
    // 0 to 100. Property reads also fall back to these values while no threshold is set.
    struct Threshold {
        bool supported = true;
        bool enabled = false;
        unsigned start = 0;
        unsigned end = 100;
    };

    // The folder has to exist before the bus member is built, because the bus writes its
    // configuration there. For a socket at /x/bus the folder is /x/bus-configuration, so creating
    // it also creates /x, where the daemon binds.
    explicit SystemServicesStandIn(const std::filesystem::path& socket)
        : socket_(socket),
          configurationFolder_(madeFolder(socket.parent_path() / "bus-configuration")),
          bus_(socket, configurationFolder_) {}

    // This body runs before the members are destroyed, so the files go while the daemon and the
    // service thread are still up. Removal errors are swallowed, as a socket that was never made
    // must not throw here.
    ~SystemServicesStandIn() {
        std::error_code ignored;
        std::filesystem::remove(socket_, ignored);
        std::filesystem::remove_all(configurationFolder_, ignored);
    }

    SystemServicesStandIn(const SystemServicesStandIn&) = delete;
    SystemServicesStandIn& operator=(const SystemServicesStandIn&) = delete;

    // False when the daemon never listened or when an object or a name was refused. The
    // constructor does not throw for these, so a test checks here first.
    bool ready() const { return service_.ready(); }

    // The two states are independent: "enabled" with no active state gives a unit whose file is
    // known but which GetUnit does not find. No change signal is sent, so a client sees new values
    // only by asking again.
    void setUnit(std::optional<std::string> fileState, std::optional<std::string> activeState) {
        std::lock_guard guard(mutex_);
        fileState_ = std::move(fileState);
        activeState_ = std::move(activeState);
    }
    // Nothing set takes the battery off the device list; a threshold with `supported` false keeps
    // it listed but without the feature.
    void setThreshold(std::optional<Threshold> threshold) {
        std::lock_guard guard(mutex_);
        threshold_ = threshold;
    }

private:
    // systemd escapes the dot of a unit name as _2e in object paths, so this is tlp.service.
    static constexpr const char* unitPath = "/org/freedesktop/systemd1/unit/tlp_2eservice";
    static constexpr const char* batteryPath = "/org/freedesktop/UPower/devices/battery_BAT0";

    static std::filesystem::path madeFolder(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Runs on the service thread while `service_` is still being constructed, so it may use only
    // members declared above that one.
    bool registerObjects(GDBusConnection* connection) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node>"
            "<interface name='org.freedesktop.systemd1.Manager'>"
            "<method name='GetUnitFileState'><arg type='s' direction='in'/>"
            "<arg type='s' direction='out'/></method>"
            "<method name='GetUnit'><arg type='s' direction='in'/>"
            "<arg type='o' direction='out'/></method></interface>"
            "<interface name='org.freedesktop.systemd1.Unit'>"
            "<property name='ActiveState' type='s' access='read'/></interface>"
            "<interface name='org.freedesktop.UPower'>"
            "<method name='EnumerateDevices'><arg type='ao' direction='out'/></method>"
            "</interface>"
            "<interface name='org.freedesktop.UPower.Device'>"
            "<property name='Type' type='u' access='read'/>"
            "<property name='ChargeThresholdSupported' type='b' access='read'/>"
            "<property name='ChargeThresholdEnabled' type='b' access='read'/>"
            "<property name='ChargeStartThreshold' type='u' access='read'/>"
            "<property name='ChargeEndThreshold' type='u' access='read'/>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable table{
            &SystemServicesStandIn::onCall, &SystemServicesStandIn::onProperty, nullptr, {}};
        // Each number is a position in the XML above, so 3 is UPower.Device; adding or moving an
        // interface there shifts them.
        const std::pair<const char*, int> objects[] = {
            {"/org/freedesktop/systemd1", 0},
            {unitPath, 1},
            {"/org/freedesktop/UPower", 2},
            {batteryPath, 3},
        };
        bool registered = true;
        for (const auto& [path, interface] : objects) {
            // An id of 0 means refused, and the first refusal skips all later registrations and
            // names.
            registered = registered && g_dbus_connection_register_object(
                                           connection, path, node->interfaces[interface], &table,
                                           this, nullptr, nullptr) != 0;
        }
        // Each registration holds its own reference to its interface, so the parsed tree can go
        // now.
        g_dbus_node_info_unref(node);
        // Names come last, so that whoever finds a name owned also finds its objects in place.
        for (const char* name : {"org.freedesktop.systemd1", "org.freedesktop.UPower"}) {
            registered = registered && ownBusName(connection, name);
        }
        return registered;
    }

    static void fail(GDBusMethodInvocation* invocation, const char* name) {
        g_dbus_method_invocation_return_dbus_error(invocation, name, "not known here");
    }

    // Serves the methods of all the interfaces, told apart by method name alone. The arguments are
    // ignored, so asking for any unit gives the same answer.
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<SystemServicesStandIn*>(data);
        std::lock_guard guard(self->mutex_);
        if (g_strcmp0(method, "GetUnitFileState") == 0) {
            if (!self->fileState_) {
                return fail(invocation, "org.freedesktop.DBus.Error.FileNotFound");
            }
            return g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(s)", self->fileState_->c_str()));
        }
        if (g_strcmp0(method, "GetUnit") == 0) {
            if (!self->activeState_) {
                return fail(invocation, "org.freedesktop.systemd1.NoSuchUnit");
            }
            return g_dbus_method_invocation_return_value(invocation,
                                                         g_variant_new("(o)", unitPath));
        }
        // GDBus rejects methods the XML does not declare, which leaves only EnumerateDevices here.
        // A length of 0 still yields a correctly typed empty array.
        const char* batteries[] = {batteryPath};
        return g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ao)", g_variant_new_objv(batteries, self->threshold_ ? 1 : 0)));
    }

    // The returned value is floating and GDBus takes it over; a null return must come with `error`
    // set.
    static GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError** error, gpointer data) {
        auto* self = static_cast<SystemServicesStandIn*>(data);
        std::lock_guard guard(self->mutex_);
        const auto threshold = self->threshold_.value_or(Threshold{});
        if (g_strcmp0(name, "ActiveState") == 0) {
            // A read straight at the unit's path still succeeds with no state set, although
            // GetUnit then fails.
            return g_variant_new_string(self->activeState_.value_or("inactive").c_str());
        }
        if (g_strcmp0(name, "Type") == 0) {
            return g_variant_new_uint32(2);
        }
        if (g_strcmp0(name, "ChargeThresholdSupported") == 0) {
            return g_variant_new_boolean(threshold.supported);
        }
        if (g_strcmp0(name, "ChargeThresholdEnabled") == 0) {
            return g_variant_new_boolean(threshold.enabled);
        }
        if (g_strcmp0(name, "ChargeStartThreshold") == 0) {
            return g_variant_new_uint32(threshold.start);
        }
        if (g_strcmp0(name, "ChargeEndThreshold") == 0) {
            return g_variant_new_uint32(threshold.end);
        }
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
        return nullptr;
    }

    std::filesystem::path socket_;
    std::filesystem::path configurationFolder_;
    TestBus bus_;
    std::mutex mutex_;
    std::optional<std::string> fileState_;
    std::optional<std::string> activeState_;
    std::optional<Threshold> threshold_;
    // Destroyed first, which joins the thread before the mutex and the states it reads are gone
    // and closes its connection while the daemon still runs.
    StandInService service_{
        bus_, [this](GDBusConnection* connection) { return registerObjects(connection); }};
};

} // namespace orvane::testing
