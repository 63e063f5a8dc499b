#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace orvane::platform {

// The process whose window the user works in. On an X11 display the window manager names
// the active window on the root window (_NET_ACTIVE_WINDOW), and the window names the process
// that drew it (_NET_WM_PID). A Wayland session gives other programs no such answer, and
// without a display there is no window in front at all.
class FrontWindow {
public:
    struct Answer {
        // Whether this session can tell which window is in front.
        bool knowable = false;
        // The process of the window in front; absent when none is in front, it names no
        // process, or the answer cannot be known.
        std::optional<pid_t> pid;

        friend bool operator==(const Answer&, const Answer&) = default;
    };

    // The answer for this process's session: its X11 display ($DISPLAY), unless the session
    // is a Wayland one ($WAYLAND_DISPLAY or $XDG_SESSION_TYPE), whose X11 display only shows
    // the windows of the programs that still use X11.
    static Answer query();
    // The answer of one X11 display ("" or "host:N"); unknowable when it cannot be reached
    // or its window manager does not name the active window.
    static Answer queryDisplay(const std::string& display);
};

} // namespace orvane::platform
