#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A folder of the home folder where a common desktop application keeps its data here under
// a name of its own, which no identifier or maker's name leads to (~/.mozilla is Firefox's in
// every packaging, ~/.zoom is Zoom's). Constant data.
struct KnownDataFolder {
    // Below the home folder, without a leading "/".
    std::string relative;
    // Lower-case desktop-file ids, sandbox ids and program names of the application.
    std::vector<std::string> names;

    // How `app` is this folder's application: by its identifier or one of its components'
    // identifiers, or only by the name of the program its entry starts (an entry that opens
    // a file with the program is no more than a launcher of it). A sandboxed application
    // (a flatpak or a snap) keeps its data in its own sandbox folder, never here.
    enum class Match { none, byIdentifier, byProgram };
    Match match(const InstalledApp& app) const;
    bool belongsTo(const InstalledApp& app) const { return match(app) != Match::none; }

    static const std::vector<KnownDataFolder>& all();
    // The known folder that `path` is for `home`, or nothing.
    static const KnownDataFolder* at(std::string_view path, std::string_view home);
};

} // namespace orvane
