#include "DesktopHomeRuns.hpp"
#include "KestrinSession.hpp"
#include "Support/LinuxDesktopHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::testing {
namespace {

const std::string openSSHKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5v\n"
                               "-----END OPENSSH PRIVATE KEY-----\n";
const std::string protectedKey = "Protected: Credentials and keys. Kestrin never removes this.";

// "Holds …" as the list says it of a folder with a key inside, and "It holds …" as removal
// refuses it.
std::string listedHolding(const std::string& key) {
    return "Holds Credentials and keys (" + key +
           "), which Kestrin never removes: only the other items inside can be removed.";
}
std::string refusedHolding(const std::string& key) {
    return "It holds Credentials and keys (" + key +
           "), which Kestrin never removes. Remove the other items inside it one by one.";
}

// A home whose keys and passwords lie where no rule keeps them (a deploy key in a cache, a
// backup's password in a unit's environment file), beside folders no rule names.
class KeysSecretsAndUnknownFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        // Keys and passwords in caches, units' environment files and a project.
        desktop.file(".cache/deploytool/blob.bin");
        LinuxDesktopHome::write(desktop.at(".cache/deploytool/deploy"), openSSHKey);
        desktop.file(".cache/sometool/data.bin");
        LinuxDesktopHome::write(desktop.at(".cache/sometool/keys/id_ed25519"), "key");
        desktop.file(".cache/plain/data.bin");
        LinuxDesktopHome::write(desktop.at(".config/systemd/user/backup.service"),
                                "[Service]\nEnvironmentFile=%h/.config/systemd/user/"
                                "backup-restic.env\nExecStart=/usr/bin/restic backup\n");
        LinuxDesktopHome::write(desktop.at(".config/systemd/user/backup-restic.env"),
                                "RESTIC_REPOSITORY=/mnt/backup\nRESTIC_PASSWORD=hunter2\n");
        LinuxDesktopHome::write(desktop.at(".config/systemd/user/sync.service"),
                                "[Service]\nEnvironmentFile=-%h/.config/sync/environment\n");
        LinuxDesktopHome::write(desktop.at(".config/sync/environment"), "SYNC_TOKEN=abc\n");
        desktop.file(".config/sync/state.db");
        LinuxDesktopHome::write(desktop.at("Projects/site/.envrc"), "export GITHUB_TOKEN=ghp\n");
        LinuxDesktopHome::write(desktop.at("Downloads/aws-credentials.txt"),
                                "[default]\naws_secret_access_key = wJal\n");
        LinuxDesktopHome::write(desktop.at(".config/quiet/app.env"), "LOG_LEVEL=debug\n");
        desktop.file(".config/quiet/data.bin");
    }

    std::map<std::string, JSONValue> offered() const { return DesktopHomeRuns::offered(session); }

    // What `remove --confirm` of every home-relative path did with each: the refusal, or
    // the guard said beside the moved item ("" when none), by home-relative path.
    struct Removal {
        bool moved = false;
        std::string said;
    };
    std::map<std::string, Removal> removing(const std::vector<std::string>& paths) const {
        const auto result = DesktopHomeRuns::removing(session, desktop, paths);
        std::map<std::string, Removal> done;
        const auto relative = [&](const JSONValue& entry) {
            return entry["path"]->stringValue()->substr(session.home().size() + 1);
        };
        for (const auto& problem : *result.json()["problems"]->arrayValue()) {
            done[relative(problem)] = Removal{false, *problem["why"]->stringValue()};
        }
        for (const auto& moved : *result.json()["moved_to_quarantine"]->arrayValue()) {
            const JSONValue* guard = moved["guard"];
            done[relative(moved)] = Removal{
                true, guard != nullptr && guard->stringValue() != nullptr ? *guard->stringValue()
                                                                          : std::string()};
        }
        EXPECT_EQ(done.size(), paths.size()) << result.out << result.err;
        return done;
    }

    static std::string guardOf(const JSONValue& item) {
        const JSONValue* guard = item["guard"];
        return guard != nullptr && guard->stringValue() != nullptr ? *guard->stringValue() : "";
    }

    KestrinSession session;
    LinuxDesktopHome desktop{session.home(), session.systemRoot()};
};

// Nothing that holds a key or a password is offered or moved, whatever place it lies in: the
// list says so of a folder that holds one, and removal refuses the folder and the file.
TEST_F(KeysSecretsAndUnknownFoldersTest, WhatHoldsAKeyOrASecretIsNeverOfferedOrMoved) {
    struct Case {
        const char* path;
        // The key the item holds, when it is a folder, else none: the item is one.
        std::optional<std::string> holds;
    };
    const Case cases[] = {
        {".cache/deploytool", "~/.cache/deploytool/deploy"},
        {".cache/sometool", "~/.cache/sometool/keys/id_ed25519"},
        {".cache/sometool/keys/id_ed25519", std::nullopt},
        {".config/systemd", "~/.config/systemd/user/backup-restic.env"},
        {".config/systemd/user/backup-restic.env", std::nullopt},
        {".config/sync", "~/.config/sync/environment"},
        {".config/sync/environment", std::nullopt},
        {"Projects/site/.envrc", std::nullopt},
        {"Downloads/aws-credentials.txt", std::nullopt},
    };
    const auto items = offered();
    for (const Case& c : cases) {
        const auto listed = items.find("~/" + std::string(c.path));
        if (!c.holds) {
            EXPECT_EQ(listed, items.end()) << c.path << " is offered";
        } else if (listed != items.end()) {
            EXPECT_EQ(guardOf(listed->second), listedHolding(*c.holds)) << c.path;
            EXPECT_FALSE(*listed->second["removable_now"]->boolValue()) << c.path;
        }
    }
    // Its kind of place does not keep a cache of the same shape from being offered, nor an
    // environment file that sets no secret.
    for (const char* plain : {"~/.cache/plain", "~/.config/quiet"}) {
        const auto listed = items.find(plain);
        ASSERT_NE(listed, items.end()) << plain;
        EXPECT_FALSE(guardOf(listed->second).starts_with("Holds")) << plain;
    }

    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.emplace_back(c.path);
    }
    paths.emplace_back(".cache/plain");
    paths.emplace_back(".config/quiet/app.env");
    const auto done = removing(paths);
    for (const Case& c : cases) {
        const auto removal = done.find(c.path);
        ASSERT_NE(removal, done.end()) << c.path;
        EXPECT_FALSE(removal->second.moved) << c.path;
        EXPECT_EQ(removal->second.said, c.holds ? refusedHolding(*c.holds) : protectedKey)
            << c.path;
        EXPECT_TRUE(std::filesystem::exists(desktop.at(c.path))) << c.path;
    }
    for (const char* plain : {".cache/plain", ".config/quiet/app.env"}) {
        EXPECT_TRUE(done.at(plain).moved) << plain << ": " << done.at(plain).said;
    }
}

// A folder no rule knows, directly in the home or in a folder the user made, a project's
// sources without a repository and the programs `go install` put in the home are moved only
// with the word that says what they are: never offered without it, and said beside them when
// the user names them.
TEST_F(KeysSecretsAndUnknownFoldersTest, FoldersNoRuleKnowsAreMovedOnlyWithAWord) {
    desktop.file("Zotero/zotero.sqlite");
    desktop.file("Zotero/storage/ABCD1234/paper.pdf");
    desktop.file("Games/Heroic/Prefixes/default/Game/pfx/drive_c/users/steamuser/save.dat");
    LinuxDesktopHome::write(desktop.at("Games/Heroic/Prefixes/default/Game/pfx/system.reg"),
                            "WINE REGISTRY Version 2\n");
    desktop.file("go/bin/gopls");
    LinuxDesktopHome::write(desktop.at("src/web/package.json"), "{\"name\": \"web\"}\n");
    desktop.file("src/web/src/index.js");
    LinuxDesktopHome::write(desktop.at("src/tool/Cargo.toml"), "[package]\nname = \"tool\"\n");
    desktop.file("src/tool/src/main.rs");
    desktop.settled();
    // What is lost is named where the user's own work lies in it.
    const auto unsure = [](const std::string& work) {
        return "The data folder of an app Kestrin cannot name for sure: removing it loses " + work +
               ", so it is never pre-selected.";
    };
    const std::string project = "Your own data (your project's sources): only its build output "
                                "comes back by itself, so it is offered for your decision, never "
                                "pre-selected.";
    struct Case {
        const char* path;
        std::string guard;
    };
    const Case cases[] = {
        {"Zotero", unsure("your own documents (~/Zotero/storage/ABCD1234/paper.pdf)")},
        {"Games/Heroic/Prefixes",
         unsure("your saved games "
                "(~/Games/Heroic/Prefixes/default/Game/pfx/drive_c/users/steamuser/save.dat)")},
        {"go/bin", "Your own data (installed go programs): offered for your decision, never "
                   "pre-selected."},
        {"src/web", project},
        {"src/tool/src", project},
    };
    const auto items = offered();
    for (const auto& [path, item] : items) {
        for (const Case& c : cases) {
            if (path == "~/" + std::string(c.path)) {
                EXPECT_EQ(guardOf(item), c.guard) << path;
            }
        }
    }
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.emplace_back(c.path);
    }
    const auto done = removing(paths);
    for (const Case& c : cases) {
        const auto removal = done.find(c.path);
        ASSERT_NE(removal, done.end()) << c.path;
        EXPECT_EQ(removal->second.said, c.guard) << c.path;
    }
}

// Root acting on another account's home (run with its HOME): what the account owns would go
// into root's own quarantine, where the account can neither see nor restore it, so the list
// says to run Kestrin as that account and removal refuses it; what root owns there is root's
// to move. The account is `nobody`, which every system has.
TEST_F(KeysSecretsAndUnknownFoldersTest, ARootRunLeavesAnotherAccountsItemsToThatAccount) {
    constexpr uid_t account = 65534;
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act on another account's home";
    }
    desktop.file("Documents/notes.txt");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session.home())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), account, account), 0) << entry.path();
    }
    ASSERT_EQ(::lchown(session.home().c_str(), account, account), 0);
    desktop.file(".cache/rootjunk/blob.bin"); // made by root, as a root command run here would
    const passwd* named = ::getpwuid(account);
    const std::string owner = named != nullptr ? named->pw_name : "the account with user id 65534";

    const auto items = offered();
    for (const char* theirs : {"~/.cache/plain", "~/.config/systemd/user/backup.service"}) {
        const auto listed = items.find(theirs);
        ASSERT_NE(listed, items.end()) << theirs;
        EXPECT_EQ(guardOf(listed->second), "Belongs to " + owner + ": run Kestrin as " + owner +
                                               " to remove it, so that they can see and restore "
                                               "it.")
            << theirs;
        EXPECT_FALSE(*listed->second["removable_now"]->boolValue()) << theirs;
        EXPECT_FALSE(*listed->second["needs_admin"]->boolValue()) << theirs;
    }

    const auto done = removing({"Documents/notes.txt", ".cache/plain", ".cache/rootjunk"});
    for (const char* theirs : {"Documents/notes.txt", ".cache/plain"}) {
        EXPECT_FALSE(done.at(theirs).moved) << theirs;
        EXPECT_EQ(done.at(theirs).said, "This belongs to " + owner + ": run Kestrin as " + owner +
                                            " to remove it, so that it goes to their own "
                                            "quarantine, where they can see and restore it.");
        EXPECT_TRUE(std::filesystem::exists(desktop.at(theirs))) << theirs;
    }
    EXPECT_TRUE(done.at(".cache/rootjunk").moved) << done.at(".cache/rootjunk").said;
}

} // namespace
} // namespace orvane::testing
