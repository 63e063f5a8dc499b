/*
 * Finds the process behind the active X11 window. query rules out sessions that cannot answer and
 * passes the display on to queryDisplay, which connects, picks the screen's root window, reads the
 * active window from it and then that window's process id. Every step that fails before the active
 * window is known returns the default Answer, which is not knowable; later gaps only leave the pid
 * absent.
 */
#include "Platform/FrontWindow.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <xcb/xcb.h>

namespace orvane::platform {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// XCB allocates replies with malloc and leaves them to the caller, hence free as the deleter.
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPointer<Reply> owned(Reply* reply) {
    return ReplyPointer<Reply>(reply, &std::free);
}

std::optional<xcb_atom_t> atom(xcb_connection_t* connection, std::string_view name) {
    // The 1 asks only for an atom that already exists, so a name no client has interned comes back
    // as XCB_ATOM_NONE and is not created on the server.
    const auto cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
    const auto reply = owned(xcb_intern_atom_reply(connection, cookie, nullptr));
    if (!reply || reply->atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    return reply->atom;
}

// The first 32-bit value of a property of `window` of the given type; absent when the window
// lacks the property or it has another form.
std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property, xcb_atom_t type) {
    // The length is counted in 32-bit units, so 1 requests four bytes, the same four that the size
    // check below demands before the copy.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    const auto reply = owned(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type != type || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

FrontWindow::Answer FrontWindow::query() {
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    // The Wayland test comes first because such a session may set DISPLAY as well.
    if (isSet("WAYLAND_DISPLAY") ||
        (sessionType != nullptr && std::string_view(sessionType) == "wayland")) {
        return {};
    }
    if (!isSet("DISPLAY")) {
        return {};
    }
    return queryDisplay(std::getenv("DISPLAY"));
}

FrontWindow::Answer FrontWindow::queryDisplay(const std::string& display) {
    int screenNumber = 0;
    const Connection connection(
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    // xcb_connect reports failure through a connection object in an error state, so a non-null
    // pointer alone proves nothing.
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return {};
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // Screens can only be reached by stepping through the list: for ":0.1" screenNumber is 1 and
    // one screen is skipped. Running out of screens leaves rem at 0, which is caught below.
    for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return {};
    }
    const xcb_window_t root = screens.data->root;
    const auto activeWindow = atom(connection.get(), "_NET_ACTIVE_WINDOW");
    if (!activeWindow) {
        return {};
    }
    const auto active = cardinalProperty(connection.get(), root, *activeWindow, XCB_ATOM_WINDOW);
    if (!active) {
        // No window manager here names the active window.
        return {};
    }
    // From here on the answer is knowable, even when no window is active or the window names no
    // process.
    Answer answer{true, std::nullopt};
    if (*active == XCB_WINDOW_NONE) {
        return answer;
    }
    if (const auto processAtom = atom(connection.get(), "_NET_WM_PID")) {
        const auto pid =
            cardinalProperty(connection.get(), *active, *processAtom, XCB_ATOM_CARDINAL);
        // The property is unsigned but pid_t is signed: 0x80000000 would turn negative, and 0
        // names no process, so both leave the pid absent.
        if (pid && *pid > 0 && *pid <= 0x7fffffffu) {
            answer.pid = static_cast<pid_t>(*pid);
        }
    }
    return answer;
}

} // namespace orvane::platform
