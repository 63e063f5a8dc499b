/*
 * Checks the translation of macOS folder paths into the Linux places that serve the same purpose.
 * A map is built from a home folder and a function that looks up environment variables;
 * base-folder variables and the user folders' file then shift its default places. Most tests pass
 * a made-up environment so that the outcome does not hang on the machine, while the last one sets
 * real variables to check a home reached through a link. A path without a counterpart gives an
 * empty list, which folder lists answer by keeping the original entry.
 */
#include "Platform/HomeFolder.hpp"
#include "Platform/PlaceMap.hpp"
#include "Support/EnvironmentVariable.hpp"
#include "Support/HomeVariable.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace orvane::platform {
namespace {

using Strings = std::vector<std::string>;

// The returned function owns the variables, so it stays valid after this call. A name that is not
// in the map gives no value, which differs from a variable set to an empty text.
PlaceMap::Environment environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        if (const auto found = variables.find(std::string(name)); found != variables.end()) {
            return found->second;
        }
        return std::nullopt;
    };
}

struct PlaceCase {
    const char* macPlace;
    // The order counts, as the whole lists are compared; an empty list means that the place has no
    // counterpart.
    Strings linux;
};

TEST(PlaceMap, DefaultPlacesOfAHomeWithoutVariables) {
    // The trailing slash is given on purpose: it must be trimmed, or paths below the home would
    // not match.
    const PlaceMap map("/home/me/", environmentOf({}));
    EXPECT_EQ(map.home(), "/home/me");
    // A rule replaces the leading folders and keeps the rest of the path, so
    // /private/var/log/system.log becomes /var/log/system.log. The more specific rule goes before
    // the general one: Kestrin below /Library/Application Support becomes /var/lib/kestrin, while
    // Other just moves to /var/lib/Other. Rules match whole components, so CachesOld is not taken
    // for Caches. A star in a path is carried along as text.
    const PlaceCase cases[] = {
        {"/home/me/Library/Caches", {"/home/me/.cache"}},
        {"/home/me/Library/Caches/Homebrew", {"/home/me/.cache/Homebrew"}},
        {"/home/me/Library/Application Support/Code",
         {"/home/me/.local/share/Code", "/home/me/.config/Code"}},
        {"/home/me/Library/Preferences", {"/home/me/.config"}},
        {"/home/me/Library/Logs", {"/home/me/.local/state"}},
        {"/home/me/.Trash", {"/home/me/.local/share/Trash"}},
        {"/home/me/Library/Containers/org.example.App",
         {"/home/me/.var/app/org.example.App", "/home/me/snap/org.example.App"}},
        // Where the programs of a rule keep their data here.
        {"/home/me/Library/Containers/com.docker.docker", {"/home/me/.local/share/docker"}},
        {"/home/me/Library/Mail/V10",
         {"/home/me/.local/share/evolution/V10", "/home/me/.local/share/local-mail/V10",
          "/home/me/.local/share/akonadi/V10", "/home/me/.local/share/kontact/V10",
          "/home/me/.local/share/kmail2/V10", "/home/me/Maildir/V10"}},
        {"/home/me/Library/Accounts",
         {"/home/me/.config/evolution", "/home/me/.config/goa-1.0", "/home/me/.config/akonadi"}},
        {"/home/me/Library/LaunchAgents",
         {"/home/me/.config/systemd/user", "/home/me/.config/autostart"}},
        {"/home/me/Movies", {"/home/me/Videos"}},
        {"/home/me/Library/Keychains",
         {"/home/me/.local/share/keyrings", "/home/me/.password-store", "/home/me/.pki",
          "/home/me/.local/share/kwalletd"}},
        // Browser profiles under the programs' own names, not the mechanical mapping.
        {"/home/me/Library/Application Support/Google/Chrome*",
         {"/home/me/.config/google-chrome*",
          "/home/me/.var/app/com.google.Chrome/config/google-chrome"}},
        {"/home/me/Library/Application Support/Vivaldi", {"/home/me/.config/vivaldi*"}},
        // And their caches.
        {"/home/me/Library/Caches/Google/Chrome*",
         {"/home/me/.cache/google-chrome*",
          "/home/me/.var/app/com.google.Chrome/cache/google-chrome"}},
        {"/home/me/Library/Caches/Firefox",
         {"/home/me/.cache/mozilla/firefox",
          "/home/me/.var/app/org.mozilla.firefox/cache/mozilla/firefox",
          "/home/me/snap/firefox/common/.cache/mozilla/firefox"}},
        {"/home/me/Desktop", {"/home/me/Desktop"}},
        {"/home/me/Library/Caches/*/Cache", {"/home/me/.cache/*/Cache"}},
        {"/Library/Caches", {"/var/cache"}},
        {"/Library/Updates", {"/var/cache/apt/archives"}},
        {"/Library/Application Support/Kestrin", {"/var/lib/kestrin"}},
        {"/Library/Application Support/Other", {"/var/lib/Other"}},
        {"/Library/LaunchDaemons", {"/etc/systemd/system"}},
        {"/private/var/log/system.log", {"/var/log/system.log"}},
        {"/private/var/folders", {"/var/tmp", "/tmp"}},
        {"/private/etc/hosts", {"/etc/hosts"}},
        {"/Users/someone", {"/home/someone"}},
        {"/Users/Shared/Kestrin", {"/var/lib/kestrin/shared"}},
        {"/Volumes/Backup", {"/media/Backup", "/run/media/Backup", "/mnt/Backup"}},
        {"/opt/homebrew/Caskroom", {"/home/linuxbrew/.linuxbrew/Caskroom"}},
        // No counterpart, or no place of the table at all.
        {"/home/me/Library/Developer", {}},
        {"/home/me/Library/Group Containers", {}},
        {"/home/me/Library/Messages", {}},
        {"/home/me/Library/CachesOld", {}},
        {"/home/me", {}},
        {"/Users/Shared", {}},
        {"/private/var/vm/swapfile0", {}}, // swap files are listed in /proc/swaps
        {"/Library/Developer", {}},
        {"/usr/local", {}},
    };
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(map.linuxPlaces(c.macPlace), c.linux) << c.macPlace;
    }
    const Strings applications = map.linuxPlaces("/Applications");
    // Stops the test when the count differs, because the checks below index into the list.
    ASSERT_EQ(applications.size(), 7U);
    EXPECT_EQ(applications[3], "/home/me/.local/share/flatpak/exports/share/applications");
    EXPECT_EQ(applications[4], "/home/me/.local/share/applications");
    EXPECT_EQ(applications.back(), "/opt");
    EXPECT_EQ(map.packageManagerFolders(), Strings{"/home/me/.local/share/flatpak"});
}

TEST(PlaceMap, XDGVariablesAndUserFoldersAreHonoured) {
    const testing::TemporaryFolder home;
    home.makeFolder("conf");
    {
        // The inner block closes the file before the map is built from it.
        std::ofstream out(home / "conf/user-dirs.dirs");
        out << "# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_VIDEOS_DIR=\"$HOME/Filme/\"\n"
               "XDG_MUSIC_DIR=\"$HOME\"\n"
               "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
               "XDG_DOCUMENTS_DIR=\"relative\"\n"
               "not a line\n";
    }
    const std::string h = home.string();
    // The configuration folder is moved to conf, so the user folders' file has to be found there
    // and not in .config. The trailing slash must not show up in the results. The data folder is a
    // relative path and the state folder is empty, so both keep their defaults.
    const PlaceMap map(h, environmentOf({{"XDG_CONFIG_HOME", h + "/conf/"},
                                         {"XDG_CACHE_HOME", "/var/cache/me"},
                                         {"XDG_DATA_HOME", "relative/data"},
                                         {"XDG_STATE_HOME", ""}}));
    EXPECT_EQ(map.linuxPlaces(h + "/Library/Caches/x"), Strings{"/var/cache/me/x"});
    // A relative or empty variable is ignored.
    EXPECT_EQ(map.linuxPlaces(h + "/.Trash"), Strings{h + "/.local/share/Trash"});
    // The empty XDG_STATE_HOME counts as unset.
    EXPECT_EQ(map.linuxPlaces(h + "/Library/Logs"), Strings{h + "/.local/state"});
    EXPECT_EQ(map.linuxPlaces(h + "/Library/Preferences"), Strings{h + "/conf"});
    // $HOME in the file is replaced by the map's home, here giving the home's Schreibtisch folder.
    EXPECT_EQ(map.linuxPlaces(h + "/Desktop"), Strings{h + "/Schreibtisch"});
    EXPECT_EQ(map.linuxPlaces(h + "/Movies"), Strings{h + "/Filme"});
    // An absolute path outside the home is taken as it stands.
    EXPECT_EQ(map.linuxPlaces(h + "/Pictures"), Strings{"/srv/pictures"});
    // Switched off, or not an absolute path: the default.
    EXPECT_EQ(map.linuxPlaces(h + "/Music"), Strings{h + "/Music"});
    EXPECT_EQ(map.linuxPlaces(h + "/Documents"), Strings{h + "/Documents"});
}

TEST(PlaceMap, UserFoldersFileThatIsNotARegularFileIsIgnored) {
    const testing::TemporaryFolder home;
    home.makeFolder("elsewhere");
    home.makeFolder(".config");
    {
        std::ofstream out(home / "elsewhere/dirs");
        out << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    }
    // The link leads to a readable file with a valid line, so only its being a link can make the
    // map ignore it. If it were followed, Movies would give Filme and not Videos.
    std::filesystem::create_symlink(home / "elsewhere/dirs", home / ".config/user-dirs.dirs");
    const PlaceMap map(home.string(), environmentOf({}));
    EXPECT_EQ(map.linuxPlaces(home / "Movies"), Strings{home / "Videos"});
}

TEST(PlaceMap, FolderListsReplaceEntriesInPlaceAndKeepTheRest) {
    const PlaceMap map("/home/me", environmentOf({}));
    const Strings given = {"/home/me/Library/Caches",
                           "/home/me/Library/Messages",
                           "/home/me/Library/Application Support",
                           "/home/me/.cache",
                           "/Library/Logs",
                           "/private/var/log"};
    // Six entries become five. Caches turns into .cache, Messages has no counterpart and stays,
    // and Application Support gives two folders in its place. The .cache entry given later is
    // already there and is dropped; both log folders lead to /var/log, which is listed once.
    const Strings expected = {"/home/me/.cache", "/home/me/Library/Messages",
                              "/home/me/.local/share", "/home/me/.config", "/var/log"};
    EXPECT_EQ(map.folders(given), expected);
    EXPECT_TRUE(map.folders({}).empty());
}

TEST(PlaceMap, WithTheRootAsHomeSystemPlacesKeepTheirSystemMeaning) {
    // With the root as home, /Library/Caches could mean the home's folder or the system's. The
    // system's meaning has to win, giving /var/cache/apt and not /.cache/apt.
    const PlaceMap rootHome("/", environmentOf({}));
    EXPECT_EQ(rootHome.linuxPlaces("/Library/Caches/apt"), Strings{"/var/cache/apt"});
    EXPECT_EQ(rootHome.linuxPlaces("/Library/Logs"), Strings{"/var/log"});
    // Needs no map, as a system place does not depend on a home.
    EXPECT_EQ(PlaceMap::systemPlace("/Library/Caches"), "/var/cache");
    EXPECT_EQ(PlaceMap::systemPlace("/Library/LaunchDaemons"), "/etc/systemd/system");
}

TEST(PlaceMap, ProcessEnvironmentCountsOnlyForTheRunningUsersHome) {
    // This home is not the running user's, so even if XDG_CACHE_HOME is set where the tests run,
    // it must not be applied and the default .cache is expected.
    const PlaceMap other = PlaceMap::forHome("/nonexistent/someone-else");
    EXPECT_EQ(other.linuxPlaces("/nonexistent/someone-else/Library/Caches"),
              Strings{"/nonexistent/someone-else/.cache"});
    EXPECT_FALSE(PlaceMap::forRunningUser().home().empty());
}

TEST(PlaceMap, UserFoldersText) {
    // The text is passed in directly, with a home that ends in a slash. Leading blanks are allowed
    // and trailing slashes are trimmed, while a line with no name between the underscores or
    // without its closing quote is dropped.
    const auto folders = PlaceMap::userFolders("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                               "  XDG_TEMPLATES_DIR=\"/t/\"\n"
                                               "XDG__DIR=\"$HOME/x\"\n"
                                               "XDG_BROKEN_DIR=\"$HOME/unterminated\n",
                                               "/h/");
    using Pair = std::pair<std::string, std::string>;
    // Pairs of the bare folder name and its path, in the order of the lines.
    const std::vector<Pair> expected = {{"DOWNLOAD", "/h/Downloads"}, {"TEMPLATES", "/t"}};
    EXPECT_EQ(folders, expected);
}

// With the home reached through a link, the running user's map is the resolved home's, and a
// base-folder variable that names a folder through the link is read in the resolved home.
TEST(PlaceMap, TheRunningUsersHomeThroughALinkIsMappedResolved) {
    const orvane::testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "var/home/ann");
    // The link's target is relative and thus resolved from the folder that holds the link, so
    // home/ann and var/home/ann are the same folder.
    std::filesystem::create_directory_symlink("var/home", folder.path() / "home");
    // Resolved and not just joined, because the temporary folder itself may lie behind a link.
    const std::string real = resolvedPath(folder / "var/home/ann");
    const std::string linked = folder / "home/ann";
    // The variables are set before the maps are made, since both maps take the process environment
    // into account.
    const orvane::testing::HomeVariable home(linked.c_str());
    const orvane::testing::EnvironmentVariable cache("XDG_CACHE_HOME", (linked + "/cache").c_str());
    // The user folders' file names them through the link, in both of its forms.
    const orvane::testing::EnvironmentVariable config("XDG_CONFIG_HOME",
                                                      (linked + "/.config").c_str());
    std::filesystem::create_directories(real + "/.config");
    // Three forms are tried: the linked home spelled out, $HOME, and the linked home alone. The
    // temporary stream is closed at the end of the statement, before the maps read the file.
    std::ofstream(real + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << linked
                                                    << "/Fetched/\"\n"
                                                       "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                                                       "XDG_VIDEOS_DIR=\""
                                                    << linked << "\"\n";
    // Both ways have to give the same map: forHome gets the resolved path while HOME names the
    // link, and the two must still be recognised as one home for the variables to count.
    for (const PlaceMap& map : {PlaceMap::forRunningUser(), PlaceMap::forHome(real)}) {
        EXPECT_EQ(map.home(), real);
        // XDG_CACHE_HOME names cache through the link; the answer has to start with the resolved
        // home, with pip appended.
        EXPECT_EQ(map.linuxPlaces(real + "/Library/Caches/pip"), Strings{real + "/cache/pip"});
        EXPECT_EQ(map.linuxPlaces(real + "/Downloads"), Strings{real + "/Fetched"});
        EXPECT_EQ(map.linuxPlaces(real + "/Music"), Strings{real + "/Tunes"});
        // The home itself, through the link too, switches the folder off.
        EXPECT_EQ(map.linuxPlaces(real + "/Movies"), Strings{real + "/Videos"});
    }
}

} // namespace
} // namespace orvane::platform
