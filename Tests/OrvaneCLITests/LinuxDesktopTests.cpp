#include "KestrinSession.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/LinuxDesktopHome.hpp"

#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace orvane::testing {
namespace {

// The tool run by a user of a Debian/GNOME desktop: mail in Evolution, applications from
// flatpak and behind launcher scripts, developer and desktop state, and what removed
// programs left.
class LinuxDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        desktop.everything().settled();
        // The data folder is the one in the home folder, as for a real user: it holds the
        // user's flatpak installation and its exported entries.
        for (std::string& variable : session.environment()) {
            if (variable.starts_with("XDG_DATA_HOME=")) {
                variable = "XDG_DATA_HOME=" + session.home() + "/.local/share";
            }
        }
    }

    // What `cleanup list --all` offers after a scan of the home, by home-relative path.
    std::map<std::string, JSONValue> offered() const {
        const auto scanned = session.run({"scan", "home"});
        EXPECT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
        EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
        std::map<std::string, JSONValue> items;
        if (const auto* list = listed.json()["items"]->arrayValue()) {
            for (const auto& item : *list) {
                items.emplace(*item["path"]->stringValue(), item);
            }
        }
        return items;
    }

    // The offered item at `path`, failing the test when there is none.
    static const JSONValue& item(const std::map<std::string, JSONValue>& items,
                                 const std::string& path) {
        static const JSONValue none;
        const auto found = items.find(path);
        EXPECT_NE(found, items.end()) << path << " is not offered";
        return found == items.end() ? none : found->second;
    }
    static std::string guard(const JSONValue& item) {
        const auto* text = item["guard"] ? item["guard"]->stringValue() : nullptr;
        return text != nullptr ? *text : std::string();
    }
    static bool inside(const std::string& path, const std::string& folder) {
        return path == folder || path.starts_with(folder + "/");
    }

    KestrinSession session;
    LinuxDesktopHome desktop{session.home(), session.systemRoot()};
};

TEST_F(LinuxDesktopTest, MailTheFlatpakInstallationAndPasswordsAreNeverOffered) {
    const auto items = offered();
    EXPECT_TRUE(items.contains("~/.cache/evolution")) << "Evolution's cache is offered";
    for (const std::string kept : {"~/.local/share/evolution", "~/.config/evolution",
                                   "~/.local/share/flatpak", "~/.m2/settings.xml"}) {
        for (const auto& [path, item] : items) {
            EXPECT_FALSE(path == kept || path.starts_with(kept + "/")) << path << " is offered";
        }
    }
    // The folder that holds the passwords is shown, and says it cannot go as a whole.
    if (const auto m2 = items.find("~/.m2"); m2 != items.end()) {
        EXPECT_FALSE(*m2->second["removable_now"]->boolValue());
        EXPECT_TRUE(m2->second["guard"]->stringValue()->starts_with("Holds Credentials and keys"));
    }
    // Container volumes and the desktop's settings are the user's own to decide on.
    for (const std::string own : {"~/.local/share/docker", "~/.config/dconf"}) {
        const auto item = items.find(own);
        ASSERT_NE(item, items.end()) << own;
        EXPECT_TRUE(item->second["guard"]->stringValue()->starts_with("Your own data ("))
            << own << ": " << item->second.serialized();
    }
}

TEST_F(LinuxDesktopTest, RemovingMailTheFlatpakInstallationOrPasswordsIsRefused) {
    const std::vector<std::string> kept = {
        desktop.at(".local/share/evolution"), desktop.at(".config/evolution"),
        desktop.at(".local/share/flatpak"), desktop.at(".m2/settings.xml")};
    std::vector<std::string> arguments = {"remove"};
    arguments.insert(arguments.end(), kept.begin(), kept.end());
    arguments.emplace_back("--confirm");
    const auto result = session.run(arguments);
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_TRUE(result.json()["moved_to_quarantine"]->arrayValue()->empty()) << result.out;
    EXPECT_EQ(result.json()["problems"]->arrayValue()->size(), kept.size()) << result.out;
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_NE(result.out.find("Protected: Software installed by the package manager."),
              std::string::npos)
        << result.out;
}

// What the user keeps where no rule named it before: messages and the keys that open them,
// other mail clients' stores, virtual machines, a Windows installation, Steam's games and
// saves, a flatpak's keyring, toolchains. None of it is offered without a guard, and only
// the caches inside go as caches.
TEST_F(LinuxDesktopTest, TheUsersOwnDataIsOfferedOnlyWithAGuard) {
    const auto items = offered();
    const std::string neverOffered[] = {"~/.config/Signal/sql",
                                        "~/.config/Signal/config.json",
                                        "~/.config/Signal/attachments.noindex",
                                        "~/.config/Element/IndexedDB",
                                        "~/.var/app/org.telegram.desktop/data/TelegramDesktop/tdata",
                                        "~/.purple",
                                        "~/.local/share/geary",
                                        "~/.var/app/org.gnome.Geary/data/geary",
                                        "~/.claws-mail",
                                        "~/.sylpheed-2.0",
                                        "~/Mail",
                                        "~/.mutt",
                                        "~/.var/app/com.spotify.Client/data/keyrings",
                                        "~/.wine/drive_c/users",
                                        // The machines' definitions go only with their disks.
                                        "~/.config/libvirt"};
    const std::string kept[] = {"~/.config/Signal",
                                "~/.config/Element",
                                "~/.var/app/org.telegram.desktop",
                                "~/.var/app/org.gnome.Geary",
                                "~/.local/share/gnome-boxes",
                                "~/.local/share/libvirt",
                                "~/.wine",
                                "~/.local/share/Steam",
                                "~/.var/app/com.valvesoftware.Steam",
                                "~/.var/app/com.spotify.Client/data",
                                "~/.nvm",
                                "~/.vscode-oss",
                                "~/.android/avd"};
    for (const auto& [path, offeredItem] : items) {
        for (const std::string& never : neverOffered) {
            EXPECT_FALSE(inside(path, never)) << path << " is offered";
        }
        for (const std::string& folder : kept) {
            if (inside(path, folder) && *offeredItem["category"]->stringValue() != "cache") {
                EXPECT_FALSE(guard(offeredItem).empty()) << offeredItem.serialized();
            }
        }
    }

    const auto startsWith = [&](const std::string& path, const std::string& words) {
        const std::string text = guard(item(items, path));
        EXPECT_TRUE(text.starts_with(words)) << path << ": " << text;
    };
    startsWith("~/.config/Signal", "Holds Mail, Messages, Notes, Calendar and Contacts");
    EXPECT_FALSE(*item(items, "~/.config/Signal")["removable_now"]->boolValue());
    for (const char* machines : {"~/.local/share/gnome-boxes", "~/.local/share/libvirt"}) {
        startsWith(machines, "Your own data (virtual machines)");
    }
    // A Wine stand-in of another test running meanwhile makes the prefix in use instead.
    const std::string wineGuard = guard(item(items, "~/.wine"));
    EXPECT_TRUE(wineGuard.starts_with("Your own data (a Windows installation made with Wine") ||
                wineGuard.starts_with("In use by Wine"))
        << wineGuard;
    for (const char* steam : {"~/.local/share/Steam", "~/.var/app/com.valvesoftware.Steam"}) {
        startsWith(steam, "Your own data (installed games and save games)");
    }
    for (const char* toolchain :
         {"~/.nvm", "~/.vscode-oss/extensions", "~/.android/avd/Pixel_8.avd"}) {
        startsWith(toolchain, "Your own data (");
    }
    for (const char* cache : {"~/.config/Signal/Cache", "~/.local/share/Steam/steamapps/shadercache",
                              "~/.cache/wine"}) {
        const JSONValue& offeredCache = item(items, cache);
        EXPECT_EQ(guard(offeredCache), "") << offeredCache.serialized();
        EXPECT_TRUE(*offeredCache["removable_now"]->boolValue()) << cache;
    }
    EXPECT_EQ(*item(items, "~/.config/Signal/Cache")["title"]->stringValue(), "Application cache");
}

// A folder no rule names, in the applications' data folder or hidden in the home, is the
// user's data whoever owns it: offered with its consequence, never pre-selected; its cache
// is offered on its own.
TEST_F(LinuxDesktopTest, AnUnknownApplicationsDataIsGuardedAndItsCacheIsACache) {
    const auto items = offered();
    const std::string unsure = "The data folder of an app Kestrin cannot name for sure: removing "
                               "it may lose settings or documents, so it is never pre-selected.";
    for (const char* path : {"~/.local/share/notebook-app", "~/.notebook-tool"}) {
        const JSONValue& data = item(items, path);
        EXPECT_EQ(guard(data), unsure) << data.serialized();
        EXPECT_NE(*data["tier"]->stringValue(), "recommended");
    }
    const JSONValue& cache = item(items, "~/.local/share/notebook-app/Cache");
    EXPECT_EQ(*cache["category"]->stringValue(), "cache") << cache.serialized();
    EXPECT_EQ(*cache["title"]->stringValue(), "Application cache");
    EXPECT_EQ(guard(cache), "");
}

// While a Windows program runs, its Wine prefix is in use: listed as such, and not moved.
TEST_F(LinuxDesktopTest, AWindowsInstallationIsInUseWhileWineRuns) {
    platform::ChildProcess wineserver(
        desktop.programNamed("wineserver"), {"600"},
        platform::LaunchOptions{std::nullopt, platform::Redirection::nullDevice(),
                                platform::Redirection::nullDevice(),
                                platform::Redirection::nullDevice(), false});
    const auto items = offered();
    const JSONValue& wine = item(items, "~/.wine");
    EXPECT_EQ(guard(wine), "In use by Wine; quit it first.") << wine.serialized();
    EXPECT_FALSE(*wine["removable_now"]->boolValue());

    const auto result = session.run({"remove", desktop.at(".wine"), "--confirm"});
    EXPECT_NE(result.out.find("In use by Wine"), std::string::npos) << result.out << result.err;
    EXPECT_TRUE(std::filesystem::exists(desktop.at(".wine/system.reg")));
}

// The System Data list says what removal would do: package state is listed as not
// removable with its reason, and another user's temporary files are not listed at all.
TEST_F(LinuxDesktopTest, SystemDataCallsPackageStateNotRemovableAndHidesOthersTemporaryFiles) {
    for (const char* file : {"var/lib/dpkg/available", "var/cache/apt/pkgcache.bin",
                             "var/lib/postgresql/15/main/base.db", "var/cache/fontconfig/x"}) {
        LinuxDesktopHome::write(desktop.system(file),
                                std::string(LinuxDesktopHome::blobBytes, 'p'));
    }
    LinuxDesktopHome::write(desktop.system("var/lib/dpkg/info/postgresql-15.list"),
                            "/.\n/var\n/var/lib\n/var/lib/postgresql\n");
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        desktop.temporaryEntriesOf(65534, {"someone-elses"});
    }
    const auto result = session.run({"system-data"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    std::map<std::string, JSONValue> items;
    for (const auto& item : *result.json()["items"]->arrayValue()) {
        items.emplace(*item["path"]->stringValue(), item);
    }
    for (const auto& [path, reason] :
         {std::pair{"/var/lib/dpkg", "dpkg belongs to the package manager"},
          std::pair{"/var/cache/apt", "apt belongs to the package manager"},
          std::pair{"/var/lib/postgresql", "it belongs to the installed package postgresql-15"}}) {
        const auto item = items.find(path);
        ASSERT_NE(item, items.end()) << path << result.out;
        EXPECT_FALSE(*item->second["removable"]->boolValue()) << path;
        EXPECT_TRUE(item->second["why_not"]->stringValue()->starts_with(reason))
            << item->second.serialized();
    }
    ASSERT_TRUE(items.contains("/var/cache/fontconfig"));
    EXPECT_TRUE(*items.at("/var/cache/fontconfig")["removable"]->boolValue());
    EXPECT_FALSE(items.contains("/tmp/someone-elses")) << result.out;
}

} // namespace
} // namespace orvane::testing
