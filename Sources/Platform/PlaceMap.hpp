#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::platform {

// Where the folders that the product's fixed lists name by their macOS places are on this
// system: the caches in the XDG cache folder, application data in the XDG data and
// configuration folders, the trash in the freedesktop trash, "/Library/Caches" in
// /var/cache, and so on. One map serves one home folder; it reads the XDG base-folder
// variables and the user folders of "user-dirs.dirs" once, when it is made, and checks
// nothing else on disk.
//
// Invariant: every place of the table is an absolute path without a trailing slash, and a
// place of the table is never mapped again.
class PlaceMap {
public:
    // Answers an environment variable, or nothing when it is unset.
    using Environment = std::function<std::optional<std::string>(std::string_view)>;

    // A map for `home` (an absolute path; trailing slashes are ignored). The XDG variables
    // come from `environment`; a variable that is empty or not an absolute path counts as
    // unset, as the base-folder rules say. The user folders come from "user-dirs.dirs" in
    // the configuration folder.
    PlaceMap(std::string_view home, const Environment& environment);

    // A map for `home` under this process's environment, which is honoured only when
    // `home` is the running user's home folder ($HOME, as named or resolved); for another
    // home folder the defaults below it are used, since the variables describe the running
    // user alone. A variable naming a folder through the link to the home is read in the
    // resolved home.
    static PlaceMap forHome(std::string_view home);
    // A map for the running user's home folder, resolved (platform::homeFolder).
    static PlaceMap forRunningUser();

    // The first place here of a system-wide macOS path (one outside every home folder), or
    // the path itself when it has none.
    static std::string systemPlace(std::string_view path);

    const std::string& home() const { return home_; }

    // The places here of one path given by its macOS place: the path with the longest
    // place of the table that is the path or contains it replaced by each Linux place of
    // that entry, in the table's order. Empty when no place of the table covers the path,
    // or when the covering place has no counterpart here. `path` may carry wildcards
    // after its prefix; they are kept as they are.
    std::vector<std::string> linuxPlaces(std::string_view path) const;

    // A fixed list of folders as it is to be used here: every entry that has places here
    // is replaced, in its position, by them; an entry without any stays as given. A path
    // that came up earlier in the result is not repeated.
    std::vector<std::string> folders(const std::vector<std::string>& paths) const;

    // The Linux system folders that a list of structural folders gains beside the macOS
    // ones, so that a refusal check errs toward refusing.
    static const std::vector<std::string>& linuxSystemFolders();

    // The folders in the home folder that a package manager keeps for itself, as it keeps
    // /var/lib/flatpak: the user's flatpak installation (its applications, runtimes and the
    // links that export them). Moving one uninstalls what it holds behind the manager's back.
    const std::vector<std::string>& packageManagerFolders() const { return packageManaged_; }

    // The folders whose files are temporary files of every user here, besides the
    // per-user temporary root the caller knows of.
    static const std::vector<std::string>& sharedTemporaryFolders();

    // The user folders ("DESKTOP", "VIDEOS", …) named in a "user-dirs.dirs" text, each as
    // an absolute path; "$HOME/" is expanded with `home`. Entries that name the home
    // folder itself, relative paths and malformed lines are left out.
    static std::vector<std::pair<std::string, std::string>> userFolders(std::string_view text,
                                                                        std::string_view home);

private:
    struct Entry {
        std::string macPlace;
        std::vector<std::string> places;
    };

    const Entry* covering(std::string_view path) const;

    std::string home_;
    std::vector<Entry> entries_;
    std::vector<std::string> packageManaged_;
};

} // namespace orvane::platform
