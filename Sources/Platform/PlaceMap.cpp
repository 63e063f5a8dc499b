#include "Platform/PlaceMap.hpp"

#include "Platform/HomeFolder.hpp"
#include "Platform/HomeSpelling.hpp"
#include "Platform/PathJoin.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace orvane::platform {
namespace {

// "user-dirs.dirs" is a handful of short lines; anything larger is not one.
constexpr std::size_t userDirsSizeCap = 65536;

std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

// The value of an XDG base-folder variable, or `fallback` where the rules say to ignore it.
std::string baseFolder(const PlaceMap::Environment& environment, std::string_view name,
                       std::string fallback) {
    const std::optional<std::string> value = environment(name);
    if (!value || value->empty() || value->front() != '/') {
        return fallback;
    }
    return withoutTrailingSlashes(*value);
}

std::string lookUp(const std::vector<std::pair<std::string, std::string>>& folders,
                   std::string_view name, std::string fallback) {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (it->first == name) {
            return it->second;
        }
    }
    return fallback;
}

std::optional<std::string> processVariable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// A variable of this process with a folder below the home as the shell names it (through a
// link to the home) put in the resolved home, which the map's home is.
std::optional<std::string> variableInResolvedHome(std::string_view name) {
    std::optional<std::string> value = processVariable(name);
    if (value && value->starts_with('/')) {
        value = HomeSpelling(homeFolder()).resolved(std::move(*value));
    }
    return value;
}

} // namespace

PlaceMap::PlaceMap(std::string_view home, const Environment& environment)
    : home_(withoutTrailingSlashes(home)) {
    const std::string cache =
        baseFolder(environment, "XDG_CACHE_HOME", joinedPath(home_, ".cache"));
    const std::string data =
        baseFolder(environment, "XDG_DATA_HOME", joinedPath(home_, ".local/share"));
    const std::string config =
        baseFolder(environment, "XDG_CONFIG_HOME", joinedPath(home_, ".config"));
    const std::string state =
        baseFolder(environment, "XDG_STATE_HOME", joinedPath(home_, ".local/state"));

    packageManaged_ = {joinedPath(data, "flatpak")};

    std::vector<std::pair<std::string, std::string>> user;
    if (const auto text = SystemFiles::read(
            joinedPath(config, "user-dirs.dirs"),
            {.cap = userDirsSizeCap, .wholeOrNothing = true, .refuseLinks = true})) {
        user = userFolders(*text, home_);
    }
    const auto appSupport = [&](std::string_view name) {
        return joinedPath(home_, "Library/Application Support/" + std::string(name));
    };
    const auto cacheOf = [&](std::string_view name) {
        return joinedPath(home_, "Library/Caches/" + std::string(name));
    };
    const auto userFolder = [&](std::string_view name, std::string_view macName,
                                std::string_view linuxName) {
        return Entry{joinedPath(home_, macName),
                     {lookUp(user, name, joinedPath(home_, linuxName))}};
    };

    // System-wide places come first: with the root as home folder, "~/Library/Caches" is
    // "/Library/Caches", and the system's meaning of it is the one that holds.
    entries_ = {
        // System-wide.
        {"/Applications",
         {"/usr/share/applications", "/usr/local/share/applications",
          "/var/lib/flatpak/exports/share/applications",
          joinedPath(data, "flatpak/exports/share/applications"), joinedPath(data, "applications"),
          "/var/lib/snapd/desktop/applications", "/opt"}},
        {"/Library/Caches", {"/var/cache"}},
        {"/Library/Logs", {"/var/log"}},
        {"/Library/Updates", {"/var/cache/apt/archives"}},
        {"/Library/Application Support", {"/var/lib"}},
        {"/Library/Application Support/Kestrin", {"/var/lib/kestrin"}},
        {"/Library/PrivilegedHelperTools", {"/usr/local/libexec/kestrin"}},
        {"/Library/LaunchDaemons", {"/etc/systemd/system"}},
        {"/Library/LaunchAgents", {"/etc/systemd/user", "/etc/xdg/autostart"}},
        {"/System/Library/LaunchDaemons", {"/usr/lib/systemd/system"}},
        {"/System/Library/LaunchAgents", {"/usr/lib/systemd/user"}},
        // /etc, /tmp and /var are the macOS names of these folders.
        {"/private", {"/var", "/etc", "/tmp"}},
        {"/private/var", {"/var"}},
        {"/private/etc", {"/etc"}},
        {"/private/tmp", {"/tmp"}},
        {"/private/var/log", {"/var/log"}},
        // Swap files have no folder of their own here: /proc/swaps lists them.
        {"/private/var/vm", {}},
        {"/private/var/folders", sharedTemporaryFolders()},
        {"/Users", {"/home"}},
        {"/Users/Shared", {}},
        {"/Users/Shared/Kestrin", {"/var/lib/kestrin/shared"}},
        {"/Volumes", {"/media", "/run/media", "/mnt"}},
        {"/opt/homebrew", {"/home/linuxbrew/.linuxbrew"}},
        // Below the home folder.
        {joinedPath(home_, "Library/Caches"), {cache}},
        {joinedPath(home_, "Library/Application Support"), {data, config}},
        {joinedPath(home_, "Library/Preferences"), {config}},
        {joinedPath(home_, "Library/Logs"), {state}},
        {joinedPath(home_, ".Trash"), {joinedPath(data, "Trash")}},
        // Snaps keep each application's own data in a folder of its name, as flatpak does
        // by the application's id.
        {joinedPath(home_, "Library/Containers"),
         {joinedPath(home_, ".var/app"), joinedPath(home_, "snap")}},
        {joinedPath(home_, "Library/LaunchAgents"),
         {joinedPath(config, "systemd/user"), joinedPath(config, "autostart")}},
        // The keyrings: GNOME's and KDE's secret stores, pass, and the NSS certificate and
        // key database that browsers and mail clients share.
        {joinedPath(home_, "Library/Keychains"),
         {joinedPath(data, "keyrings"), joinedPath(home_, ".password-store"),
          joinedPath(home_, ".pki"), joinedPath(data, "kwalletd")}},
        // Mail, calendars, contacts and notes, and the accounts that bring them: Evolution's
        // stores (also as a flatpak), KMail's and KOrganizer's through Akonadi, GNOME's and
        // KDE's notes, GNOME's online accounts, and a maildir of the user's own.
        {joinedPath(home_, "Library/Mail"),
         {joinedPath(data, "evolution"), joinedPath(data, "local-mail"),
          joinedPath(data, "akonadi"), joinedPath(data, "kontact"), joinedPath(data, "kmail2"),
          joinedPath(home_, "Maildir")}},
        {joinedPath(home_, "Library/Containers/com.apple.mail"),
         {joinedPath(home_, ".var/app/org.gnome.Evolution/data/evolution"),
          joinedPath(home_, ".var/app/org.gnome.Evolution/config/evolution")}},
        {joinedPath(home_, "Library/Calendars"), {joinedPath(data, "korganizer")}},
        {appSupport("AddressBook"), {joinedPath(data, "contacts")}},
        {joinedPath(home_, "Library/Containers/com.apple.Notes"),
         {joinedPath(data, "gnome-notes"), joinedPath(data, "bijiben"), joinedPath(data, "knotes"),
          joinedPath(home_, ".var/app/org.gnome.Notes")}},
        {joinedPath(home_, "Library/Accounts"),
         {joinedPath(config, "evolution"), joinedPath(config, "goa-1.0"),
          joinedPath(config, "akonadi")}},
        // Rootless Docker keeps its images, containers and volumes in the data folder.
        {joinedPath(home_, "Library/Containers/com.docker.docker"), {joinedPath(data, "docker")}},
        // Browser profiles, which the programs keep under their own names here, also where
        // they are installed as flatpak or snap packages. Thunderbird keeps the same Mozilla
        // profile (logins, keys, cookies) beside its mail.
        {appSupport("Firefox"),
         {joinedPath(home_, ".mozilla"), joinedPath(home_, ".thunderbird"),
          joinedPath(home_, ".var/app/org.mozilla.firefox/.mozilla"),
          joinedPath(home_, ".var/app/org.mozilla.Thunderbird/.thunderbird"),
          joinedPath(home_, "snap/firefox/common/.mozilla"),
          joinedPath(home_, "snap/thunderbird/common/.thunderbird")}},
        {appSupport("Google/Chrome*"),
         {joinedPath(config, "google-chrome*"),
          joinedPath(home_, ".var/app/com.google.Chrome/config/google-chrome")}},
        {appSupport("Microsoft Edge*"),
         {joinedPath(config, "microsoft-edge*"),
          joinedPath(home_, ".var/app/com.microsoft.Edge/config/microsoft-edge")}},
        {appSupport("com.operasoftware.Opera*"),
         {joinedPath(config, "opera*"), joinedPath(home_, "snap/opera/*/.config/opera")}},
        {appSupport("Vivaldi"), {joinedPath(config, "vivaldi*")}},
        {appSupport("Chromium"),
         {joinedPath(config, "chromium"), joinedPath(home_, "snap/chromium/common/chromium"),
          joinedPath(home_, ".var/app/org.chromium.Chromium/config/chromium")}},
        {appSupport("BraveSoftware"),
         {joinedPath(config, "BraveSoftware"),
          joinedPath(home_, ".var/app/com.brave.Browser/config/BraveSoftware"),
          joinedPath(home_, "snap/brave/*/.config/BraveSoftware")}},
        {appSupport("zen"),
         {joinedPath(home_, ".zen"), joinedPath(home_, ".var/app/app.zen_browser.zen/.zen")}},
        // Browser caches, also kept under the programs' own names here: a mechanical mapping
        // ("~/.cache/Google/Chrome") names a folder no browser writes.
        {cacheOf("Google/Chrome*"),
         {joinedPath(cache, "google-chrome*"),
          joinedPath(home_, ".var/app/com.google.Chrome/cache/google-chrome")}},
        {cacheOf("Firefox"),
         {joinedPath(cache, "mozilla/firefox"),
          joinedPath(home_, ".var/app/org.mozilla.firefox/cache/mozilla/firefox"),
          joinedPath(home_, "snap/firefox/common/.cache/mozilla/firefox")}},
        {cacheOf("Mozilla"), {joinedPath(cache, "mozilla")}},
        {cacheOf("Microsoft Edge*"),
         {joinedPath(cache, "microsoft-edge*"),
          joinedPath(home_, ".var/app/com.microsoft.Edge/cache/microsoft-edge")}},
        {cacheOf("com.operasoftware.Opera*"), {joinedPath(cache, "opera*")}},
        {cacheOf("Vivaldi"), {joinedPath(cache, "vivaldi*")}},
        {cacheOf("Chromium"),
         {joinedPath(cache, "chromium"), joinedPath(home_, "snap/chromium/common/.cache/chromium"),
          joinedPath(home_, ".var/app/org.chromium.Chromium/cache/chromium")}},
        {cacheOf("BraveSoftware"),
         {joinedPath(cache, "BraveSoftware"),
          joinedPath(home_, ".var/app/com.brave.Browser/cache/BraveSoftware")}},
        userFolder("DESKTOP", "Desktop", "Desktop"),
        userFolder("DOCUMENTS", "Documents", "Documents"),
        userFolder("DOWNLOAD", "Downloads", "Downloads"),
        userFolder("PICTURES", "Pictures", "Pictures"),
        userFolder("MUSIC", "Music", "Music"),
        userFolder("VIDEOS", "Movies", "Videos"),
    };
}

std::string PlaceMap::systemPlace(std::string_view path) {
    const PlaceMap map("/", [](std::string_view) -> std::optional<std::string> { return {}; });
    const std::vector<std::string> places = map.linuxPlaces(path);
    return places.empty() ? std::string(path) : places.front();
}

PlaceMap PlaceMap::forHome(std::string_view home) {
    if (isRunningUsersHome(home)) {
        return PlaceMap(home, variableInResolvedHome);
    }
    return PlaceMap(home, [](std::string_view) { return std::optional<std::string>(); });
}

PlaceMap PlaceMap::forRunningUser() {
    return PlaceMap(homeFolder(), variableInResolvedHome);
}

const PlaceMap::Entry* PlaceMap::covering(std::string_view path) const {
    const Entry* best = nullptr;
    for (const Entry& entry : entries_) {
        if (isSameOrInside(path, entry.macPlace) &&
            (best == nullptr || entry.macPlace.size() > best->macPlace.size())) {
            best = &entry;
        }
    }
    return best;
}

std::vector<std::string> PlaceMap::linuxPlaces(std::string_view path) const {
    const Entry* entry = covering(path);
    if (entry == nullptr) {
        return {};
    }
    const std::string_view rest = path.substr(entry->macPlace.size());
    std::vector<std::string> result;
    result.reserve(entry->places.size());
    for (const std::string& place : entry->places) {
        result.push_back(place + std::string(rest));
    }
    return result;
}

std::vector<std::string> PlaceMap::folders(const std::vector<std::string>& paths) const {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    const auto keep = [&](std::string path) {
        if (seen.insert(path).second) {
            result.push_back(std::move(path));
        }
    };
    for (const std::string& path : paths) {
        std::vector<std::string> places = linuxPlaces(path);
        if (places.empty()) {
            keep(path);
        }
        for (std::string& place : places) {
            keep(std::move(place));
        }
    }
    return result;
}

const std::vector<std::string>& PlaceMap::linuxSystemFolders() {
    static const std::vector<std::string> folders = {"/etc", "/boot", "/lib", "/lib64", "/proc",
                                                     "/sys", "/dev",  "/run", "/snap"};
    return folders;
}

const std::vector<std::string>& PlaceMap::sharedTemporaryFolders() {
    static const std::vector<std::string> folders = {"/var/tmp", "/tmp"};
    return folders;
}

std::vector<std::pair<std::string, std::string>> PlaceMap::userFolders(std::string_view text,
                                                                       std::string_view home) {
    std::vector<std::pair<std::string, std::string>> result;
    const std::string homeFolder = withoutTrailingSlashes(home);
    // A folder the file names through the link to the home lies in the resolved home.
    const HomeSpelling spelling(homeFolder);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // XDG_<NAME>_DIR="<value>", the only form the file takes.
        constexpr std::string_view prefix = "XDG_";
        constexpr std::string_view suffix = "_DIR=\"";
        const std::size_t nameEnd = line.find(suffix);
        if (line.substr(0, prefix.size()) != prefix || nameEnd == std::string_view::npos ||
            nameEnd <= prefix.size()) {
            continue;
        }
        const std::string_view name = line.substr(prefix.size(), nameEnd - prefix.size());
        std::string_view value = line.substr(nameEnd + suffix.size());
        const std::size_t close = value.find('"');
        if (close == std::string_view::npos) {
            continue;
        }
        value = value.substr(0, close);
        std::string path;
        if (value.substr(0, 6) == "$HOME/") {
            path = joinedPath(homeFolder, value.substr(6));
        } else if (!value.empty() && value.front() == '/') {
            path = spelling.resolved(withoutTrailingSlashes(value));
        } else {
            continue;
        }
        path = withoutTrailingSlashes(path);
        if (path == homeFolder) {
            continue; // the way to switch a user folder off
        }
        result.emplace_back(std::string(name), std::move(path));
    }
    return result;
}

} // namespace orvane::platform
