#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace orvane {

// The names the installed packages are known by, in lower case: each installed package's name
// (also without its hyphens, as "telegram-desktop" is "TelegramDesktop" in the home folder)
// and the programs its file list installs: the file names in the program folders (/usr/bin,
// /usr/sbin, /usr/games, /bin, /sbin, /usr/local/bin), the two folders below /opt it puts
// its files in ("/opt/google/chrome/…" gives "google" and "chrome") and a program in a
// folder of its own name below /usr/lib ("/usr/lib/thunderbird/thunderbird"). A folder of
// the home named like one of them belongs to software still installed, so it is never a
// removed program's leftover. A plain value; read once per listing.
class InstalledPackageNames {
public:
    // The packages of `statusPath` (dpkg's status file) whose state is "installed", and the
    // programs of every file list in root + "/var/lib/dpkg/info". Of a list only the lines in
    // the folders above are kept. What cannot be read names nothing.
    static InstalledPackageNames read(const std::string& statusPath, const std::string& root);

    // The installed packages of a dpkg status text.
    void addInstalledPackages(std::string_view statusText);
    // The programs of one file list (one absolute path a line).
    void addPrograms(std::string_view listText);

    bool contains(const std::string& lowerCaseName) const { return names_.contains(lowerCaseName); }

private:
    void add(std::string_view name);

    std::unordered_set<std::string> names_;
};

} // namespace orvane
