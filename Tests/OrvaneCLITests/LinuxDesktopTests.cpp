#include "DesktopHomeRuns.hpp"
#include "KestrinSession.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/FileHoldingChild.hpp"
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
        DesktopHomeRuns::useDataFolderOfTheHome(session);
    }

    // What `cleanup list --all` offers after a scan of the home, by home-relative path.
    std::map<std::string, JSONValue> offered() const { return DesktopHomeRuns::offered(session); }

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
    // `remove --confirm` of the home-relative paths.
    KestrinResult removing(const std::vector<std::string>& paths) const {
        return DesktopHomeRuns::removing(session, desktop, paths);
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

// Removing a guarded place that the user names moves it, and says beside it what the guard
// said.
TEST_F(LinuxDesktopTest, RemovingAGuardedPlaceSaysItsGuard) {
    const auto result =
        session.run({"remove", desktop.at(".local/share/notebook-app"), "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto* moved = result.json()["moved_to_quarantine"]->arrayValue();
    ASSERT_EQ(moved->size(), 1U) << result.out;
    EXPECT_EQ(*(*moved)[0]["guard"]->stringValue(),
              "The data folder of an app Kestrin cannot name for sure: removing it may lose "
              "settings or documents, so it is never pre-selected.")
        << result.out;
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

// While a program runs, what it holds open, works in or runs from is in use, whatever owns
// it: listed as such and not moved, named by its application where a desktop entry starts
// the program, else by the process's name. Once the programs end, it goes.
TEST_F(LinuxDesktopTest, WhatARunningProgramHoldsIsInUseUntilItEnds) {
    desktop.runnablePrograms();
    struct Case {
        const char* path;
        const char* user;
    };
    const Case cases[] = {
        {"~/.local/share/Anki2", "Anki"},
        {"~/.local/share/frobnicator", "frobnicator"},
        {"~/.config/frobnicator/Cache", "frobnicator"},
    };
    {
        const FileHoldingChild anki(desktop.anki(),
                                    desktop.at(".local/share/Anki2/User 1/collection.anki2"));
        const FileHoldingChild frobnicator(desktop.frobnicator(),
                                           desktop.at(".local/share/frobnicator/state.db"));
        const FileHoldingChild frobnicatorCache(desktop.frobnicator(),
                                                desktop.at(".config/frobnicator/Cache/data_1"));
        const FileHoldingChild mytool(desktop.mytool(), "");
        const auto items = offered();
        std::vector<std::string> arguments = {"remove"};
        for (const Case& c : cases) {
            const JSONValue& held = item(items, c.path);
            EXPECT_EQ(guard(held), "In use by " + std::string(c.user) + "; quit it first.")
                << held.serialized();
            EXPECT_FALSE(held["removable_now"] && *held["removable_now"]->boolValue()) << c.path;
            arguments.push_back(desktop.at(std::string(c.path).substr(2)));
        }
        arguments.push_back(desktop.mytool());
        arguments.emplace_back("--confirm");
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_TRUE(result.json()["moved_to_quarantine"]->arrayValue()->empty()) << result.out;
        for (const char* sentence : {"In use by Anki. Quit it and try again.",
                                     "In use by frobnicator. Quit it and try again.",
                                     "In use by mytool. Quit it and try again."}) {
            EXPECT_NE(result.out.find(sentence), std::string::npos) << sentence << result.out;
        }
        for (const char* kept :
             {".local/share/Anki2/User 1/collection.anki2", ".local/share/frobnicator/state.db",
              ".config/frobnicator/Cache/data_1", ".local/bin/mytool"}) {
            EXPECT_TRUE(std::filesystem::exists(desktop.at(kept))) << kept;
        }
    }
    const auto result = session.run(
        {"remove", desktop.at(".config/frobnicator/Cache"), desktop.mytool(), "--confirm"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_FALSE(std::filesystem::exists(desktop.mytool())) << result.out;
}

// An IDE that JetBrains Toolbox installed goes by the name of the entry Toolbox wrote for it,
// whichever of the programs in its folder holds its cache: the native launcher beside the
// entry's script, or the Java that the script starts.
TEST_F(LinuxDesktopTest, AToolboxIDEIsInUseByItsEntrysName) {
    desktop.jetbrainsToolbox().settled();
    const FileHoldingChild launcher(desktop.ideProgram("bin/idea"),
                                    desktop.at(".cache/JetBrains/IdeaIC2024.1/caches/content.dat"));
    const FileHoldingChild java(desktop.ideProgram("jbr/bin/java"),
                                desktop.at(".cache/JetBrains/IdeaIC2024.1/index/stubs.dat"));
    const auto items = offered();
    const JSONValue& cache = item(items, "~/.cache/JetBrains/IdeaIC2024.1");
    EXPECT_EQ(guard(cache), "In use by IntelliJ IDEA Community Edition; quit it first.")
        << cache.serialized();
    const auto result = removing({".cache/JetBrains/IdeaIC2024.1"});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("In use by IntelliJ IDEA Community Edition. Quit it and try again."),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(std::filesystem::exists(desktop.at(".cache/JetBrains/IdeaIC2024.1/index")));
}

// The state folder holds applications' keys, indexes and histories, and password databases
// and keys lie where the user put them: none of it is offered without a guard, and removing
// a key or a password database is refused, also inside a folder.
TEST_F(LinuxDesktopTest, TheStateFolderKeysAndPasswordsAreKept) {
    desktop.stateFolder().keysAndPasswords().settled();
    const auto items = offered();
    for (const auto& [path, offeredItem] : items) {
        for (const std::string never :
             {"~/Documents/Passwords.kdbx", "~/.local/state/syncthing/key.pem",
              "~/projects/site/tls/key.pem", "~/.local/share/keepassxc"}) {
            EXPECT_FALSE(inside(path, never)) << path << " is offered";
        }
        if (inside(path, "~/.local/state") && *offeredItem["category"]->stringValue() != "log") {
            EXPECT_FALSE(guard(offeredItem).empty()) << offeredItem.serialized();
        }
    }
    const JSONValue& syncthing = item(items, "~/.local/state/syncthing");
    EXPECT_EQ(guard(syncthing),
              "Holds Credentials and keys (~/.local/state/syncthing/key.pem), which Kestrin never "
              "removes: only the other items inside can be removed.");
    EXPECT_FALSE(*syncthing["removable_now"]->boolValue());
    const JSONValue& editor = item(items, "~/.local/state/nvim");
    EXPECT_NE(*editor["category"]->stringValue(), "log");
    EXPECT_TRUE(guard(editor).starts_with("The data folder of")) << editor.serialized();

    std::vector<std::string> kept = {
        desktop.at("Documents/Passwords.kdbx"), desktop.at(".local/state/syncthing/key.pem"),
        desktop.at(".local/share/keepassxc/browser-keys.json"),
        desktop.at(".local/state/syncthing"), desktop.at("projects/site/tls")};
    std::vector<std::string> arguments = {"remove"};
    arguments.insert(arguments.end(), kept.begin(), kept.end());
    arguments.emplace_back("--confirm");
    const auto result = session.run(arguments);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_TRUE(result.json()["moved_to_quarantine"]->arrayValue()->empty()) << result.out;
    EXPECT_EQ(result.json()["problems"]->arrayValue()->size(), kept.size()) << result.out;
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    for (const char* sentence : {"Protected: Credentials and keys. Kestrin never removes this.",
                                 "It holds Credentials and keys (~/projects/site/tls/key.pem)"}) {
        EXPECT_NE(result.out.find(sentence), std::string::npos) << sentence << result.out;
    }
}

// Keys, tokens and password files are kept by their names and by how they begin, wherever
// they lie and whatever they are called; a folder that holds one is refused as a whole.
TEST_F(LinuxDesktopTest, KeysAndPasswordFilesAreKeptByNameAndByContent) {
    desktop.unusualKeys().settled();
    struct Case {
        const char* path;
        // The key a folder holds; none for a key itself.
        const char* holds;
    };
    const Case cases[] = {
        {".pgpass", nullptr},
        {".terraform.d/credentials.tfrc.json", nullptr},
        {"Documents/backup/secret-key.asc", nullptr},
        {"Documents/keys/server.ppk", nullptr},
        {"Work/deploy/deploy_key", nullptr},
        {".terraform.d", "~/.terraform.d/credentials.tfrc.json"},
        {"Documents/backup", "~/Documents/backup/secret-key.asc"},
        {"Documents/keys", "~/Documents/keys/server.ppk"},
        {"Work/deploy", "~/Work/deploy/deploy_key"},
    };
    const auto items = offered();
    for (const Case& c : cases) {
        const auto listed = items.find("~/" + std::string(c.path));
        if (c.holds == nullptr) {
            EXPECT_EQ(listed, items.end()) << c.path << " is offered";
        } else if (listed != items.end()) {
            EXPECT_FALSE(*listed->second["removable_now"]->boolValue()) << c.path;
            EXPECT_EQ(guard(listed->second), "Holds Credentials and keys (" + std::string(c.holds) +
                                                 "), which Kestrin never removes: only the other "
                                                 "items inside can be removed.");
        }
    }

    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.emplace_back(c.path);
    }
    const auto result = removing(paths);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_TRUE(result.json()["moved_to_quarantine"]->arrayValue()->empty()) << result.out;
    std::map<std::string, std::string> why;
    for (const auto& problem : *result.json()["problems"]->arrayValue()) {
        why.emplace(*problem["path"]->stringValue(), *problem["why"]->stringValue());
    }
    for (const Case& c : cases) {
        const std::string expected =
            c.holds == nullptr ? "Protected: Credentials and keys. Kestrin never removes this."
                               : "It holds Credentials and keys (" + std::string(c.holds) +
                                     "), which Kestrin never removes. Remove the other items "
                                     "inside it one by one.";
        EXPECT_EQ(why[desktop.at(c.path)], expected) << c.path;
        EXPECT_TRUE(std::filesystem::exists(desktop.at(c.path))) << c.path;
    }
}

// What removing a model store or a project's environment costs is said in the list and
// beside the item that moves; the store of downloaded models is the user's choice.
TEST_F(LinuxDesktopTest, AModelStoreAndAnEnvironmentSayWhatIsLost) {
    desktop.modelStoreAndProject().settled();
    struct Case {
        const char* path;
        const char* consequence;
        const char* guard;
    };
    const Case cases[] = {
        {".ollama/models",
         "Pulled models can be downloaded again; models you built with `ollama create` cannot. "
         "Prefer `ollama rm <model>`.",
         "A store of downloaded models: offered for your decision, never pre-selected."},
        {"Projects/myapp/.venv",
         "Recreated from the project's dependency file. Packages installed by hand without "
         "being recorded there would be lost.",
         ""},
    };
    const auto items = offered();
    for (const Case& c : cases) {
        const JSONValue& listed = item(items, "~/" + std::string(c.path));
        ASSERT_TRUE(listed["consequence"] && listed["consequence"]->stringValue())
            << listed.serialized();
        EXPECT_EQ(*listed["consequence"]->stringValue(), c.consequence);
        EXPECT_EQ(guard(listed), c.guard) << listed.serialized();
        EXPECT_NE(*listed["tier"]->stringValue(), "recommended");
    }

    // The store moved by its path, the environment by its id in the list: each move says
    // beside the item what it costs, and what its guard said.
    const auto removed = removing({cases[0].path});
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    const auto applied = session.run(
        {"cleanup", "apply", "--no-duplicates", "--ids",
         *item(items, "~/" + std::string(cases[1].path))["id"]->stringValue(), "--confirm"});
    ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
    const JSONValue* movedBy[] = {removed.json()["moved_to_quarantine"], applied.json()["moved"]};
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        const auto* moved = movedBy[index] != nullptr ? movedBy[index]->arrayValue() : nullptr;
        ASSERT_TRUE(moved != nullptr && moved->size() == 1U)
            << c.path << removed.out << applied.out;
        const JSONValue& entry = (*moved)[0];
        EXPECT_EQ(*entry["path"]->stringValue(), desktop.at(c.path));
        EXPECT_EQ(*entry["consequence"]->stringValue(), c.consequence) << c.path;
        const auto* said = entry["guard"] ? entry["guard"]->stringValue() : nullptr;
        EXPECT_EQ(said != nullptr ? *said : std::string(), c.guard) << c.path;
    }
}

// A folder that holds the user's books or saves is told as the user's data; removing a path
// says the guard of the row that covers it, and a cache inside a guarded folder carries its
// own words.
TEST_F(LinuxDesktopTest, GuardsSayWhatIsReallyLostAndRemovingSaysTheRowsGuard) {
    desktop.booksAndSaves().toolchainDownloads().settled();
    const std::string steam =
        "Your own data (installed games and save games): offered for your decision, never "
        "pre-selected.";
    const std::string devices = "Your own data (Android virtual devices with their apps and "
                                "data): offered for your decision, never pre-selected.";
    struct Case {
        // The row that covers the path, and the path removed.
        const char* row;
        const char* removed;
        std::string guard;
    };
    const Case cases[] = {
        {".local/share/gnucash", ".local/share/gnucash",
         "The data folder of GnuCash: removing it loses your accounting books "
         "(~/.local/share/gnucash/books/household.gnucash), so it is never pre-selected."},
        {".local/share/Steam", ".local/share/Steam/steamapps/common/Game", steam},
        {".android/avd/Pixel_8.avd", ".android/avd/Pixel_8.avd", devices},
        {".nvm/.cache", ".nvm/.cache", ""},
    };
    const auto items = offered();
    for (const Case& c : cases) {
        const JSONValue& row = item(items, "~/" + std::string(c.row));
        EXPECT_EQ(guard(row), c.guard) << row.serialized();
    }
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.emplace_back(c.removed);
    }
    const auto result = removing(paths);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    std::map<std::string, JSONValue> moved;
    for (const auto& entry : *result.json()["moved_to_quarantine"]->arrayValue()) {
        moved.emplace(*entry["path"]->stringValue(), entry);
    }
    for (const Case& c : cases) {
        const auto entry = moved.find(desktop.at(c.removed));
        ASSERT_NE(entry, moved.end()) << c.removed << result.out;
        const auto* said = entry->second["guard"] ? entry->second["guard"]->stringValue() : nullptr;
        EXPECT_EQ(said != nullptr ? *said : std::string(), c.guard) << c.removed;
    }
}

// Caches inside folders that are kept or guarded as a whole are offered on their own, with
// titles that say what they are, while the folders that hold them stay as they were.
TEST_F(LinuxDesktopTest, CachesInsideKeptFoldersAreOfferedOnTheirOwn) {
    desktop.cachesInKeptFolders().unusualKeys().settled();
    const std::pair<const char*, const char*> caches[] = {
        {"~/.rustup/downloads", "rustup downloads"},
        {"~/snap/code/common/.cache", "Sandboxed app cache"},
        {"~/.kube/cache", "kubectl cache"},
        {"~/.config/gcloud/logs", "Google Cloud CLI logs"},
        {"~/.terraform.d/plugin-cache", "Terraform plugin cache"},
        {"~/.config/BraveSoftware/Brave-Browser/Default/Code Cache", "Brave code cache"},
        {"~/.config/BraveSoftware/Brave-Browser/Default/GPUCache", "Brave GPU cache"},
        {"~/.config/BraveSoftware/Brave-Browser/Default/Service Worker/CacheStorage",
         "Brave service-worker cache"},
        {"~/.config/chromium/Default/Code Cache", "Chromium code cache"},
        {"~/.config/google-chrome/Profile 1/GPUCache", "Google Chrome GPU cache"},
        {"~/.config/microsoft-edge/Default/Service Worker/CacheStorage",
         "Microsoft Edge service-worker cache"},
        {"~/.config/vivaldi/Default/Code Cache", "Vivaldi code cache"},
    };
    const auto items = offered();
    for (const auto& [path, title] : caches) {
        const JSONValue& cache = item(items, path);
        if (!cache["title"]) {
            continue;
        }
        EXPECT_EQ(*cache["title"]->stringValue(), title) << cache.serialized();
        EXPECT_EQ(guard(cache), "") << cache.serialized();
        EXPECT_TRUE(*cache["removable_now"]->boolValue()) << path;
    }
    // What holds them stays kept, or guarded as a whole.
    for (const std::string kept :
         {"~/.kube", "~/.config/gcloud", "~/.config/BraveSoftware", "~/.config/chromium",
          "~/.config/google-chrome", "~/.config/microsoft-edge", "~/.config/vivaldi"}) {
        EXPECT_FALSE(items.contains(kept)) << kept << " is offered";
    }
    for (const char* guarded : {"~/.rustup", "~/snap/code"}) {
        const JSONValue& folder = item(items, guarded);
        EXPECT_FALSE(guard(folder).empty()) << folder.serialized();
    }
}

// Each place is called what it is: mail as mail, a messenger's session as its own, a single
// file as a file, an application's data by the application its entry names.
TEST_F(LinuxDesktopTest, PlacesAreCalledWhatTheyAre) {
    desktop.misleadingPlaces().settled();
    const auto items = offered();
    struct Case {
        const char* path;
        const char* title;
        const char* guardStart;
    };
    const Case cases[] = {
        {"~/.cache/huggingface", "Hugging Face cache (models, datasets)",
         "Holds Hugging Face token (~/.cache/huggingface/token)"},
        {"~/.cache/electron", "Electron downloads", ""},
        {"~/.local/share/TelegramDesktop", nullptr,
         "Holds Telegram messages and session keys (~/.local/share/TelegramDesktop/tdata)"},
        {"~/.local/share/lutris", nullptr,
         "The data folder of Lutris: removing it resets the app, so it is never pre-selected."},
        {"~/.local/share/recently-used.xbel", nullptr, "The data file of "},
        {"~/.config/monitors.xml", nullptr, "The data file of "},
    };
    for (const Case& c : cases) {
        const JSONValue& row = item(items, c.path);
        if (!row["title"]) {
            continue;
        }
        if (c.title != nullptr) {
            EXPECT_EQ(*row["title"]->stringValue(), c.title) << row.serialized();
        }
        EXPECT_TRUE(guard(row).starts_with(c.guardStart)) << row.serialized();
    }
    EXPECT_EQ(*item(items, "~/.cache/huggingface")["risk"]->stringValue(), "medium");

    const auto result =
        session.run({"remove", desktop.at(".thunderbird/abc.default-esr/ImapMail"), "--confirm"});
    EXPECT_NE(result.out.find("Protected: Mail, Messages, Notes, Calendar and Contacts."),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(std::filesystem::exists(desktop.at(".thunderbird/abc.default-esr/ImapMail")));
}

// A package cache whose files an environment hard-links is listed at what removing it
// frees, which is what the quarantine then records; the tool's own cleanup is advised.
TEST_F(LinuxDesktopTest, ACacheIsListedAtWhatRemovingItFrees) {
    desktop.condaPackages().settled();
    const auto items = offered();
    const JSONValue& packages = item(items, "~/miniconda3/pkgs");
    const auto listed =
        packages["bytes"] ? static_cast<std::int64_t>(*packages["bytes"]->numberValue()) : -1;
    // The archive alone: the library stays with the environment.
    EXPECT_GE(listed, static_cast<std::int64_t>(LinuxDesktopHome::blobBytes));
    EXPECT_LT(listed, static_cast<std::int64_t>(2 * LinuxDesktopHome::blobBytes))
        << packages.serialized();

    const auto result = session.run({"remove", desktop.at("miniconda3/pkgs"), "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto quarantine = session.run({"quarantine", "list"});
    const auto* held = quarantine.json()["items"]->arrayValue();
    ASSERT_NE(held, nullptr) << quarantine.out;
    ASSERT_EQ(held->size(), 1u) << quarantine.out;
    EXPECT_EQ(*held->front()["path"]->stringValue(), desktop.at("miniconda3/pkgs"));
    EXPECT_EQ(static_cast<std::int64_t>(*held->front()["bytes"]->numberValue()), listed)
        << quarantine.out;
    EXPECT_EQ(static_cast<std::int64_t>(*quarantine.json()["bytes"]->numberValue()), listed);
    EXPECT_TRUE(std::filesystem::exists(desktop.at("miniconda3/envs/science/lib/libnumpy.so")));
}

// The download caches of toolchain managers and applications are offered on their own, at
// their size, also where a protected or guarded folder holds them.
TEST_F(LinuxDesktopTest, ToolchainDownloadCachesAreOffered) {
    desktop.toolchainDownloads().settled();
    const auto items = offered();
    const std::pair<const char*, const char*> caches[] = {
        {"~/.sdkman/archives", "SDKMAN downloads"},
        {"~/.nvm/.cache", "nvm downloads"},
        {"~/.pyenv/cache", "pyenv downloads"},
        {"~/.local/share/bottles/temp", "Bottles downloads"},
        {"~/Dropbox/.dropbox.cache", "Dropbox cache"},
        {"~/.local/share/TelegramDesktop/tdata/user_data/cache", "Telegram media cache"},
    };
    for (const auto& [path, title] : caches) {
        const JSONValue& cache = item(items, path);
        if (!cache["title"]) {
            continue;
        }
        EXPECT_EQ(*cache["title"]->stringValue(), title) << cache.serialized();
        EXPECT_GE(*cache["bytes"]->numberValue(), static_cast<double>(LinuxDesktopHome::blobBytes))
            << path;
        EXPECT_TRUE(*cache["removable_now"]->boolValue()) << cache.serialized();
    }
    EXPECT_FALSE(items.contains("~/Dropbox/Notes"));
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
    // An editor laid out in /opt by its vendor, with its entry and no package.
    desktop.vendorFolders();
    LinuxDesktopHome::write(desktop.system("opt/sublime_text/Packages/Default.sublime-package"),
                            std::string(LinuxDesktopHome::blobBytes, 's'));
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
    // An application laid out in /opt goes with its own uninstaller.
    ASSERT_TRUE(items.contains("/opt/sublime_text")) << result.out;
    EXPECT_FALSE(*items.at("/opt/sublime_text")["removable"]->boolValue());
    EXPECT_EQ(*items.at("/opt/sublime_text")["why_not"]->stringValue(),
              "an installed application: remove it from Apps");
    ASSERT_TRUE(items.contains("/var/cache/fontconfig"));
    EXPECT_TRUE(*items.at("/var/cache/fontconfig")["removable"]->boolValue());
    EXPECT_FALSE(items.contains("/tmp/someone-elses")) << result.out;
}

} // namespace
} // namespace orvane::testing
