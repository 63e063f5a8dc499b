#include "OrvaneApp/Views/Applications/StartupItemsRules.hpp"
#include "OrvaneApp/Views/Applications/StartupItemsText.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

StartupItem item(std::string label, StartupScope domain = StartupScope::userAgent) {
    StartupItem made;
    made.label = std::move(label);
    made.plistPath = "/home/u/.config/systemd/user/" + made.label;
    made.domain = domain;
    return made;
}

TEST(StartupItemsText, TitlesPreferAProgramThatIsNotALauncher) {
    const struct {
        std::optional<std::string> program;
        std::vector<std::string> arguments;
        const char* label;
        const char* title;
    } cases[] = {
        {"/opt/Foo.app", {}, "x", "Foo"},
        {"/usr/local/bin/backupd", {}, "x", "backupd"},
        {std::nullopt,
         {"/bin/sh", "-c", "run"},
         "com.acme.sync-agent.updater",
         "Sync agent updater"},
        {"/usr/bin/env", {"/usr/bin/env", "python3"}, "org.gnome.Software", "Software"},
        {std::nullopt, {}, "local.backup", "local.backup"},
        {"relative/tool", {}, "syncthing.service", "syncthing.service"},
        {std::nullopt, {}, "ORG.acme.tool", "Tool"},
        {std::nullopt, {}, "com.acme", "com.acme"},
    };
    for (const auto& testCase : cases) {
        auto made = item(testCase.label);
        made.program = testCase.program;
        made.arguments = testCase.arguments;
        EXPECT_EQ(startupTitle(made), testCase.title) << testCase.label;
    }
}

TEST(StartupItemsText, TheEntrysOwnNameComesBeforeTheProgram) {
    auto keyring = item("gnome-keyring-ssh");
    keyring.program = "/usr/bin/gnome-keyring-daemon";
    keyring.displayName = "SSH Key Agent";
    EXPECT_EQ(startupTitle(keyring), "SSH Key Agent");
    keyring.displayName = "";
    EXPECT_EQ(startupTitle(keyring), "gnome-keyring-daemon");
}

TEST(StartupItemsText, DetailLinesNameTheMakerScopeAndTiming) {
    auto acme = item("sync.service");
    acme.ownerGuess = "acme";
    acme.runAtLoad = true;
    EXPECT_EQ(startupDetail(acme), "From Acme, for you, at login");
    acme.ownerGuess = "ACME Corp";
    EXPECT_EQ(startupDetail(acme), "From ACME Corp, for you, at login");

    auto daemon = item("backupd.service", StartupScope::globalDaemon);
    daemon.keepAlive = true;
    daemon.runAtLoad = true;
    EXPECT_EQ(startupDetail(daemon), "In the background, for every user, restarted if it stops");

    auto global = item("tool.desktop", StartupScope::globalAgent);
    global.program = "/usr/bin/tool";
    global.ownerGuess = "TOOL";
    EXPECT_EQ(startupDetail(global), "For every user");
}

TEST(StartupItemsText, DialogsSayStoppedOnlyForWhatIsStopped) {
    auto mine = item("sync.service");
    mine.program = "/opt/sync/bin/sync";
    mine.programExists = false;
    EXPECT_EQ(startupDeleteTitle(mine), "Delete “sync”?");
    EXPECT_EQ(startupDeleteMessage(mine, false),
              "It starts /opt/sync/bin/sync, which no longer exists by itself. Kestrin stops it "
              "and moves its file to the Quarantine, where you can put it back. The program "
              "itself stays.\n\n/home/u/.config/systemd/user/sync.service");
    EXPECT_EQ(startupDeleteHelp(mine, false), "Stops it and moves its file to the Quarantine");
    EXPECT_EQ(startupDeleteButton(mine, false), "Stop it and move it to the Quarantine");

    auto autostart = item("notes.desktop");
    autostart.plistPath = "/home/u/.config/autostart/notes.desktop";
    EXPECT_EQ(startupDeleteButton(autostart, true), "Move it to the Quarantine")
        << "an autostart entry is never stopped";
    EXPECT_EQ(startupDeleteHelp(autostart, true),
              "Moves its file to the Quarantine; it is not stopped");

    auto shared = item("agent.service", StartupScope::globalDaemon);
    const auto notStopped = startupDeleteMessage(shared, false);
    EXPECT_TRUE(notStopped.starts_with("It starts a program by itself. Kestrin moves its file"));
    EXPECT_EQ(notStopped.find("Kestrin stops"), std::string::npos);
    EXPECT_NE(notStopped.find("so the system asks for your administrator password."),
              std::string::npos);
    EXPECT_EQ(startupDeleteButton(shared, false), "Move it to the Quarantine");
    EXPECT_NE(startupDeleteMessage(shared, true).find("Kestrin stops it"), std::string::npos);
    EXPECT_EQ(startupDeleteHelp(shared, true),
              "Set up for every user: asks for your administrator password, then stops it and "
              "moves its file to the Quarantine");

    mine.disabledOverride = true;
    EXPECT_TRUE(startupTurnsOn(mine));
    EXPECT_EQ(startupTurnButton(mine), "Turn on…");
    EXPECT_EQ(startupTurnTitle(mine), "Turn on “sync”?");
    EXPECT_NE(startupTurnMessage(mine).find("start it again"), std::string::npos);
    for (const std::optional<bool> off : {std::optional<bool>(false), std::optional<bool>()}) {
        mine.disabledOverride = off;
        EXPECT_FALSE(startupTurnsOn(mine));
        EXPECT_EQ(startupTurnConfirm(mine), "Turn off");
        EXPECT_NE(startupTurnMessage(mine).find("stop starting it"), std::string::npos);
    }
    EXPECT_EQ(startupRemovalName(mine), "Start-up item sync.service");
    EXPECT_EQ(startupEmptyTitle(""), "Nothing starts by itself here");
    EXPECT_EQ(startupEmptyTitle("  "), "Nothing matches “  ”");
    EXPECT_EQ(startupEmptyMessage("x"), "Search by name, program or maker.");
}

TEST(StartupItemsRules, ScopesAndGoneFiles) {
    std::vector<StartupItem> items{item("a.service"), item("b.desktop", StartupScope::globalAgent),
                                   item("c.service", StartupScope::globalDaemon),
                                   item("d.service")};
    items[3].plistPath = "/home/u/.config/autostart/d.desktop";
    const auto labels = [](const std::vector<StartupItem>& shown) {
        std::vector<std::string> found;
        for (const auto& each : shown) {
            found.push_back(each.label);
        }
        return found;
    };
    EXPECT_EQ(labels(startupItemsInScope(items, 0, {}, {})).size(), 4u);
    EXPECT_EQ(labels(startupItemsInScope(items, 1, {}, {})),
              (std::vector<std::string>{"a.service", "d.service"}));
    EXPECT_EQ(labels(startupItemsInScope(items, 2, {}, {})),
              (std::vector<std::string>{"b.desktop", "c.service"}));
    EXPECT_EQ(labels(startupItemsInScope(items, 9, {}, {})),
              (std::vector<std::string>{"b.desktop", "c.service"}));
    EXPECT_EQ(
        labels(startupItemsInScope(items, 1, {"/home/u/.config/autostart"}, {items[0].plistPath})),
        (std::vector<std::string>{}));
    EXPECT_EQ(startupItemCount({}, {}, {}), std::nullopt);
    EXPECT_EQ(startupItemCount(items, {"/home/u/.config/autostart"}, {}), 3);
    EXPECT_EQ(startupSearchFields(items[0]).size(), 4u);
}

} // namespace
} // namespace orvane
