#pragma once

#include "OrvaneStorage/Rules/Classification.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

// What the user installed inside the home folder that no rule names for what it holds: a
// Windows installation made with Wine, Steam's installed games with their save games, Node.js
// versions, Android virtual devices. Removing one loses what cannot be downloaded again, so
// it is offered only for the user's own decision. Reads only the names and markers of the
// folders in question.
namespace orvane {

struct HomeInstallation {
    // Lower-case words for what it holds, as the guard names the user's own data.
    std::string description;
    // The software whose running programs use it ("Wine"), if any is known.
    std::optional<std::string> usedBy;
    // Programs of that software start with this name ("wine", "wineserver", "wine64").
    std::optional<std::string> programPrefix;

    // The installation `path` is or lies inside, for the home folder `home`; none for its
    // caches, which are offered as caches.
    static std::optional<HomeInstallation> at(std::string_view path, std::string_view home);

    // Whether `path` lies in the Windows user folders of a Wine prefix ("drive_c/users"):
    // the user's documents there are never offered, whatever holds them.
    static bool insideWindowsUserFolders(std::string_view path, std::string_view home);

    // Whether one of the lower-case program names runs software that uses it.
    bool inUse(const std::set<std::string>& runningNames) const;

    // The guard's sentence for it.
    std::string guardReason() const;

    // The guard's sentence for `path`, which the rules classify as `classification`, when it
    // is or lies in an installation: none for what a rule of its own calls a cache, a log, a
    // build output or a download cache, which carries that rule's words instead.
    static std::optional<std::string> guardFor(std::string_view path, std::string_view home,
                                               const Classification& classification);
};

} // namespace orvane
