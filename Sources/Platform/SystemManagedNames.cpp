/*
 * Looks a name up in a constant table keyed by folder. A row counts only when its path equals
 * `folder` exactly, so a trailing slash finds nothing; the name must then equal one of the row's
 * names or end in one of its endings.
 */
#include "Platform/SystemManagedNames.hpp"

#include <algorithm>
#include <array>

namespace orvane::platform {
namespace {

// Rows with fewer entries leave empty views in the arrays, which the lookup has to skip.
struct FolderNames {
    std::string_view folder;
    // Names matched as a whole.
    std::array<std::string_view, 9> names;
    // Name endings matched as a whole name's end.
    std::array<std::string_view, 3> endings;
};

constexpr std::array<FolderNames, 4> table = {{
    {"/var/lib",
     {"apt", "aptitude", "dpkg", "flatpak", "private", "snapd", "systemd", "ucf", "debconf"},
     {}},
    {"/var/cache", {"apt", "debconf"}, {}},
    {"/etc/systemd/system", {}, {".wants", ".requires", ".upholds"}},
    {"/etc/systemd/user", {}, {".wants", ".requires", ".upholds"}},
}};

} // namespace

bool isManagedBySystem(std::string_view folder, std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const FolderNames& entry : table) {
        if (entry.folder != folder) {
            continue;
        }
        const auto named = [&](std::string_view candidate) {
            return !candidate.empty() && candidate == name;
        };
        const auto ending = [&](std::string_view suffix) {
            // Strictly longer, so `default.target.wants` matches but a bare `.wants` does not.
            return !suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix);
        };
        if (std::any_of(entry.names.begin(), entry.names.end(), named) ||
            std::any_of(entry.endings.begin(), entry.endings.end(), ending)) {
            return true;
        }
    }
    return false;
}

} // namespace orvane::platform
