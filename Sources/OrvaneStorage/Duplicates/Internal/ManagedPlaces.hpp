#pragma once

#include "Platform/InstalledPackageFiles.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::duplicates_detail {

// Where this system keeps files whose copies are expected and looked after by their own
// tools, as the system itself names those places: the freedesktop trash of the home and of
// every mounted volume, flatpak's installations, snapd's stores, and every file an installed
// package owns. One search's worth; one thread.
class ManagedPlaces {
public:
    // The running system's places for the running user: the trash in `$XDG_DATA_HOME/Trash`
    // and, on every mounted volume, in `.Trash-<uid>` and `.Trash/<uid>`; flatpak's system
    // installation, the user's in `$XDG_DATA_HOME/flatpak` and those configured in
    // /etc/flatpak/installations.d; /snap, /var/lib/snapd and the per-revision data in
    // ~/snap; and the files of the package manager's lists.
    static ManagedPlaces ofThisSystem();

    // `folders`: absolute folders whose contents are managed whole. `home`: where no package
    // installs anything. `packageRoot`: the system root whose package lists name the owned
    // files ("" for the running system). Packages install only below the top folders the
    // base system's package lists (base-files), less the shared temporary folders: a path
    // elsewhere never needs every package's lists, which are read once, when a path below
    // those folders is first asked about.
    ManagedPlaces(const std::vector<std::string>& folders, std::string_view home,
                  std::string packageRoot);

    bool contains(std::string_view path) const;

private:
    bool packageOwns(std::string_view path) const;

    // Each ending in "/".
    std::vector<std::string> folders_;
    std::string home_;
    std::vector<std::string> packageFolders_;
    // Where /usr is merged, the root's "bin" links to "usr/bin" and the lists name "/bin/ls"
    // for the file a walk meets as "/usr/bin/ls": each pair is the walk's prefix and the
    // lists', for every such link of the root.
    std::vector<std::pair<std::string, std::string>> mergedFolders_;
    std::string packageRoot_;
    mutable std::optional<platform::InstalledPackageFiles> packages_;
};

} // namespace orvane::duplicates_detail
