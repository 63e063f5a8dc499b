/*
 * Turns logind's PrepareForSleep signal into one-byte messages on a pipe and manages the inhibitor
 * lock that delays sleep. connect() builds the chain in order: bus connection, pipe, message
 * filter, match rule, first lock; a failure at any step gives no notifier. From then on the GDBus
 * worker thread writes bytes and the owner's thread reads them in events(). After a willSleep
 * event the owner calls allowSleep(), and after the wake holdSleep(), since nothing here takes the
 * lock again by itself.
 */
#include "Platform/SystemSleepNotifier.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr int callTimeoutMilliseconds = 5000;

// The two values exist only between onMessage() and events(); both must change together.
constexpr char willSleepByte = 's';
constexpr char poweredOnByte = 'w';

} // namespace

// The bus connection and the filter that turns PrepareForSleep into bytes on the pipe.
struct SystemSleepNotifier::Connection {
    GDBusConnection* bus = nullptr;
    guint filter = 0;

    // Also cleans up a half-built connection when connect() returns early, hence the checks for a
    // missing bus or filter.
    ~Connection() {
        if (bus != nullptr) {
            if (filter != 0) {
                g_dbus_connection_remove_filter(bus, filter);
            }
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }

    // Runs on GDBus's worker thread: only a write to the pipe happens here.
    static GDBusMessage* onMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                   gpointer data) {
        const auto* writeEnd = static_cast<const FileDescriptor*>(data);
        // The filter sees all traffic on this connection, replies to our own calls included, so
        // everything but the one signal passes through untouched.
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL &&
            g_strcmp0(g_dbus_message_get_interface(message), managerInterface) == 0 &&
            g_strcmp0(g_dbus_message_get_member(message), "PrepareForSleep") == 0) {
            GVariant* body = g_dbus_message_get_body(message);
            // g_variant_get needs a body of exactly this type, so another signature is ignored
            // instead of unpacked.
            if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(b)"))) {
                gboolean sleeping = FALSE;
                g_variant_get(body, "(b)", &sleeping);
                const char byte = sleeping ? willSleepByte : poweredOnByte;
                (void)!::write(writeEnd->get(), &byte, 1);
            }
        }
        // Handing the message back lets GDBus go on with it; returning null would swallow it,
        // including the replies that the synchronous calls wait for.
        return message;
    }

    // GLib's destroy callback for the filter's data: takes back the ownership that connect()
    // released.
    static void freeWriteEnd(gpointer data) {
        std::unique_ptr<FileDescriptor>(static_cast<FileDescriptor*>(data)).reset();
    }
};

std::unique_ptr<SystemSleepNotifier> SystemSleepNotifier::connect(const std::string& who) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (address == nullptr) {
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    // A private connection, not the process-wide shared one, so the destructor may close it
    // without cutting off other users of the bus.
    connection->bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (connection->bus == nullptr) {
        return nullptr;
    }
    // Losing the bus must not end the whole process.
    g_dbus_connection_set_exit_on_close(connection->bus, FALSE);
    std::array<int, 2> pipe{};
    // Non-blocking on both ends: events() stops when the pipe is empty, and a full pipe cannot
    // stall GDBus's worker thread.
    if (::pipe2(pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    FileDescriptor readEnd(pipe[0]);
    // The filter may still run on the worker thread while it is removed, so GLib owns the
    // write end and frees it once the filter is done with it.
    connection->filter = g_dbus_connection_add_filter(
        connection->bus, &Connection::onMessage,
        std::make_unique<FileDescriptor>(pipe[1]).release(), &Connection::freeWriteEnd);
    // Subscribes only after the filter is in place, so no signal let through by the rule can
    // arrive unseen. The reply is awaited, so the rule is active before the first lock is taken.
    GVariant* added = g_dbus_connection_call_sync(
        connection->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "AddMatch",
        g_variant_new("(s)", "type='signal',sender='org.freedesktop.login1',"
                             "interface='org.freedesktop.login1.Manager',"
                             "member='PrepareForSleep'"),
        nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr, nullptr);
    if (added == nullptr) {
        return nullptr;
    }
    g_variant_unref(added);
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<SystemSleepNotifier> notifier(
        new SystemSleepNotifier(std::move(connection), std::move(readEnd), who));
    if (!notifier->holdSleep()) {
        return nullptr;
    }
    return notifier;
}

SystemSleepNotifier::SystemSleepNotifier(std::unique_ptr<Connection> connection,
                                         FileDescriptor readEnd, std::string who)
    : connection_(std::move(connection)), readEnd_(std::move(readEnd)), who_(std::move(who)) {}

// Defined here because destroying the unique_ptr needs the complete Connection type.
SystemSleepNotifier::~SystemSleepNotifier() = default;

std::vector<SystemSleepNotifier::Event> SystemSleepNotifier::events() {
    std::vector<Event> events;
    std::array<char, 64> bytes{};
    ssize_t count = 0;
    // Reads until the pipe is empty, when read() returns -1. A burst of 70 bytes takes two rounds,
    // 64 and then 6.
    while ((count = ::read(readEnd_.get(), bytes.data(), bytes.size())) > 0) {
        for (ssize_t index = 0; index < count; ++index) {
            events.push_back(bytes[static_cast<std::size_t>(index)] == willSleepByte
                                 ? Event::willSleep
                                 : Event::hasPoweredOn);
        }
    }
    return events;
}

void SystemSleepNotifier::allowSleep() {
    // Logind ties the lock to its descriptor, so letting go of the descriptor ends the delay.
    lock_.reset();
}

bool SystemSleepNotifier::holdSleep() {
    // A lock already held is kept, so repeated calls do not pile up inhibitors.
    if (lock_) {
        return true;
    }
    GUnixFDList* descriptors = nullptr;
    // The lock comes as a file descriptor beside the message, which only this variant of the call
    // hands out.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection_->bus, logind, managerPath, managerInterface, "Inhibit",
        g_variant_new("(ssss)", "sleep", who_.c_str(), "Switch the power adapter back on", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr,
        &descriptors, nullptr, nullptr);
    if (reply == nullptr) {
        return false;
    }
    // The "h" value is a position in the descriptor list, not a usable descriptor number.
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    if (descriptors != nullptr) {
        // The list returns a duplicate that lock_ then owns; the list's own copy goes with the
        // unref below.
        lock_.reset(g_unix_fd_list_get(descriptors, index, nullptr));
        g_object_unref(descriptors);
    }
    return lock_.isOpen();
}

} // namespace orvane::platform
