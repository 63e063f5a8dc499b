/*
 * Asks systemd and UPower questions over a D-Bus connection of its own and turns the replies into
 * plain values. connect() opens the bus, and the object it returns owns it through Connection
 * until destruction. Queries go through Connection::call, directly or by way of property(), and
 * the replies are unwrapped by child, unboxed and text. Those helpers pass null along, so a failed
 * call at the start of a chain ends as an absent value without checks between the steps.
 */
#include "Platform/SystemBus.hpp"

#include "Platform/Internal/GLibOwners.hpp"

#include <gio/gio.h>

namespace orvane::platform {
namespace {

// The limit holds for one call, not for a whole query: chargeThresholds makes up to five property
// calls per device, so slow answers can add up to several times this.
constexpr int callTimeoutMilliseconds = 2000;

constexpr const char* systemd = "org.freedesktop.systemd1";
constexpr const char* systemdPath = "/org/freedesktop/systemd1";
constexpr const char* systemdManager = "org.freedesktop.systemd1.Manager";
constexpr const char* upower = "org.freedesktop.UPower";
constexpr const char* upowerDevice = "org.freedesktop.UPower.Device";
constexpr const char* properties = "org.freedesktop.DBus.Properties";
constexpr guint32 batteryType = 2; // UPower's UP_DEVICE_KIND_BATTERY

// Gives back one reference, so a Variant must hold a full reference and not a floating one.
struct VariantFree {
    void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

// The child of a reply tuple, or of a property's box.
Variant child(const Variant& parent, gsize index) {
    // The child has a reference of its own and outlives a temporary `parent`. GLib requires
    // `index` to be below the number of children, which callers ensure by the reply type or the
    // counted loop.
    return Variant(parent ? g_variant_get_child_value(parent.get(), index) : nullptr);
}

Variant unboxed(const Variant& box) {
    return Variant(box && g_variant_is_of_type(box.get(), G_VARIANT_TYPE_VARIANT)
                       ? g_variant_get_variant(box.get())
                       : nullptr);
}

// g_variant_get_string accepts only string-like values, hence the type test first. Object paths
// pass too, because GetUnit and EnumerateDevices answer with them.
std::optional<std::string> text(const Variant& value) {
    if (!value || !(g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                    g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
        return std::nullopt;
    }
    return std::string(g_variant_get_string(value.get(), nullptr));
}

} // namespace

struct SystemBus::Connection {
    GDBusConnection* bus = nullptr;

    // Closing is allowed because connect() makes a fresh connection; one from g_bus_get would be
    // shared with the rest of the process. `bus` is still null here when connecting failed.
    ~Connection() {
        if (bus != nullptr) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }

    // The reply of a method call; null when it failed or did not match `replyType`.
    Variant call(const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* arguments, const char* replyType) const {
        // NO_AUTO_START keeps a mere question from launching a service that is not running. The
        // call consumes the floating `arguments` that g_variant_new makes, so callers must not
        // free them.
        return Variant(g_dbus_connection_call_sync(
            bus, destination, path, interface, method, arguments, G_VARIANT_TYPE(replyType),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMilliseconds, nullptr, nullptr));
    }

    Variant property(const char* destination, const std::string& path, const char* interface,
                     const char* name) const {
        return unboxed(child(call(destination, path.c_str(), properties, "Get",
                                  g_variant_new("(ss)", interface, name), "(v)"),
                             0));
    }
};

std::unique_ptr<SystemBus> SystemBus::connect(const std::string& address) {
    std::unique_ptr<gchar, GFree> systemAddress(
        address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)
                        : g_strdup(address.c_str()));
    if (!systemAddress) {
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    // The message-bus flag makes GLib send the Hello greeting that a bus demands before it routes
    // any other call.
    connection->bus = g_dbus_connection_new_for_address_sync(
        systemAddress.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection->bus == nullptr) {
        return nullptr;
    }
    // With exit-on-close set, GLib would end the whole process when the bus goes away.
    g_dbus_connection_set_exit_on_close(connection->bus, FALSE);
    return std::unique_ptr<SystemBus>(new SystemBus(std::move(connection)));
}

SystemBus::SystemBus(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

SystemBus::~SystemBus() = default;

SystemBus::UnitState SystemBus::unitState(const std::string& unit) {
    UnitState state;
    // The two fields are filled independently: a unit file can be known while its unit is not
    // loaded, which leaves only `fileState` set.
    state.fileState =
        text(child(connection_->call(systemd, systemdPath, systemdManager, "GetUnitFileState",
                                     g_variant_new("(s)", unit.c_str()), "(s)"),
                   0));
    // GetUnit answers only for a loaded unit, and loads nothing itself.
    if (const auto path =
            text(child(connection_->call(systemd, systemdPath, systemdManager, "GetUnit",
                                         g_variant_new("(s)", unit.c_str()), "(o)"),
                       0))) {
        state.activeState = text(
            connection_->property(systemd, *path, "org.freedesktop.systemd1.Unit", "ActiveState"));
    }
    return state;
}

std::vector<SystemBus::ChargeThreshold> SystemBus::chargeThresholds() {
    std::vector<ChargeThreshold> found;
    const auto devices = child(connection_->call(upower, "/org/freedesktop/UPower", upower,
                                                 "EnumerateDevices", nullptr, "(ao)"),
                               0);
    if (!devices) {
        return found;
    }
    const gsize count = g_variant_n_children(devices.get());
    for (gsize index = 0; index < count; ++index) {
        const auto path = text(child(devices, index));
        if (!path) {
            continue;
        }
        // A failed call and a value of another type both give nullopt, as the typed getters may
        // only be used on a matching variant.
        const auto number = [&](const char* name) -> std::optional<guint32> {
            const auto value = connection_->property(upower, *path, upowerDevice, name);
            return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)
                       ? std::optional(g_variant_get_uint32(value.get()))
                       : std::nullopt;
        };
        const auto flag = [&](const char* name) -> std::optional<bool> {
            const auto value = connection_->property(upower, *path, upowerDevice, name);
            return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)
                       ? std::optional(g_variant_get_boolean(value.get()) != FALSE)
                       : std::nullopt;
        };
        // UPower before 1.90 has no threshold properties at all: nothing to report.
        if (number("Type") != batteryType || flag("ChargeThresholdSupported") != true) {
            // An absent answer compares unequal as well, so a device that does not tell its type
            // is left out after one call.
            continue;
        }
        // Properties that give no answer fall back to the defaults of ChargeThreshold: not
        // enabled, 0 to 100.
        found.push_back({*path, flag("ChargeThresholdEnabled").value_or(false),
                         number("ChargeStartThreshold").value_or(0),
                         number("ChargeEndThreshold").value_or(100)});
    }
    return found;
}

} // namespace orvane::platform
