#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace orvane {

// The facts of the moment that the protection rules need; gathered fresh right before each
// evaluation.
struct ProtectionContext {
    std::uint32_t currentUID = 0;
    std::int32_t selfPID = 0;
    std::optional<std::int32_t> frontmostPID;
    std::set<std::int32_t> audioPIDs;
    std::set<std::string> extraProtectedNames;
    // The user id of the system's own processes (root), which are never touched, also when
    // this process runs as that user; absent protects no user id beyond the rules' own.
    std::optional<std::uint32_t> systemUID;
    // Whether this session can tell which application is in front at all; when it cannot,
    // `frontmostPID` is absent and nothing may claim that the app in front is spared.
    bool frontmostKnowable = false;

    friend bool operator==(const ProtectionContext&, const ProtectionContext&) = default;

    // This process's ids, the frontmost application, the processes playing audio now, and
    // root as the system's user.
    static ProtectionContext current();
    // The application the user works in: the process of the X11 display's active window;
    // absent in a Wayland session, without a display or with no window in front.
    static std::optional<std::int32_t> frontmostApplicationPID();
    // Whether this session can tell the application in front (an X11 display whose window
    // manager names its active window).
    static bool frontmostApplicationKnowable();
};

} // namespace orvane
