/*
 * Checks how StartupItems turns systemd units, timers and autostart desktop entries into one list
 * of startup items, and how CodeSignature judges the programs behind them. The fixture tests write
 * a small file tree below a temporary root and pass that root to inventory together with a fake
 * systemctl that answers from fixed state tables. Items are then compared by position, so the
 * order of the list is part of what is tested. The table test of parse works on text alone, and
 * the final test reads the running machine and asks only for non-empty labels.
 */
#include "OrvaneMetrics/SystemHealth/CodeSignature.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItems.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <tuple>

namespace orvane {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so every test starts with its own root
// and fresh copies of the state tables.
class StartupItemsTest : public ::testing::Test {
protected:
    // The path must be relative: with a leading slash, operator/ would discard the root and the
    // file would land on the real disk. Parent folders are made first because ofstream does not
    // create them.
    void write(const std::string& relative, const std::string& text) {
        auto path = root.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // inventory reads it.
        std::ofstream(path) << text;
    }

    // Stands in for running systemctl. The answer depends only on whether the first argument is
    // --user, so the argument list must not be empty. The lambda captures this and reads the
    // tables when called, so it must not outlive the fixture.
    PowerHistory::ToolRunner systemctl() {
        return [this](const std::filesystem::path& tool, const std::vector<std::string>& arguments,
                      double) -> std::optional<Tool::Result> {
            EXPECT_EQ(tool, "/bin/systemctl");
            bool user = arguments.front() == "--user";
            return Tool::Result{0, user ? userStates : systemStates};
        };
    }

    testing::TemporaryFolder root;
    // The columns are unit, state and preset, as systemctl list-unit-files prints them. The tests
    // expect enabled to give a disabledOverride of false, and both disabled and masked to give
    // true.
    std::string userStates = "com.example.sync.service enabled enabled\n"
                             "backup.timer disabled enabled\n"
                             "shared.service masked enabled\n";
    // cups.service stands only in this table, so a disabled state on its item shows that the
    // system manager was asked. No test writes a file for other.service: a state line alone must
    // not make an item.
    std::string systemStates = "cups.service disabled enabled\nother.service static -\n";
};

TEST_F(StartupItemsTest, TheInventoryOfTheDomainFolders) {
    // The minus before the path is systemd's prefix for ignoring a failed command. It is not part
    // of the program, which is expected as /opt/Example/sync.
    write("home/u/.config/systemd/user/com.example.sync.service",
          "[Service]\nExecStart=-/opt/Example/sync --daemon\nRestart=always\n"
          "[Install]\nWantedBy=default.target\n");
    // A timer has a schedule but no command of its own, hence the empty program and programExists
    // below.
    write("home/u/.config/systemd/user/backup.timer", "[Timer]\nOnCalendar=daily\n");
    write("home/u/.config/systemd/user/notes.txt", "not a unit");
    // An odd line hides nothing: the manager would still run this unit.
    write("home/u/.config/systemd/user/odd.service",
          "no group here\n[Service]\nExecStart=/usr/bin/odd\n");
    // An entry the session cannot load starts nothing and is no item.
    write("home/u/.config/autostart/broken.desktop", "[Desktop Entry]\nnot a key line\n");
    // Covers three rules at once: the field code %U is dropped from the arguments, Hidden=true
    // switches the entry off, and the label is the file name without .desktop, whereas units keep
    // their suffix.
    write("home/u/.config/autostart/org.tool.Tray.desktop",
          "[Desktop Entry]\nName=Tray\nExec=/usr/bin/tray --minimized %U\nHidden=true\n");
    // This is the only program created in this test. Existence is looked up below the root, so the
    // programs of the other items count as missing even if the real machine has them.
    write("opt/Example/sync", "#!/bin/sh\n");
    write("etc/systemd/system/cups.service", "[Service]\nExecStart=/usr/sbin/cupsd -l\n");
    // Belongs to the global agents, which the first call does not ask for, so it must not appear
    // until the last call of this test.
    write("etc/systemd/user/shared.service", "[Service]\nExecStart=/usr/bin/shared\n");

    auto items = StartupItems::inventory(
        {StartupScope::userAgent, StartupScope::globalDaemon, StartupScope::systemDaemon},
        "/home/u", true, 1000, root.path(), systemctl());
    // Three units and one autostart entry of the user, then cups. This has to be an ASSERT, since
    // the indexing below would read past the end of a shorter list.
    ASSERT_EQ(items.size(), 5u);

    // Units come in name order, not in the order they were written: backup.timer precedes
    // com.example.sync.service.
    const auto& timer = items[0];
    EXPECT_EQ(timer.label, "backup.timer");
    EXPECT_TRUE(timer.hasSchedule);
    EXPECT_EQ(timer.disabledOverride, true);
    EXPECT_EQ(timer.program, std::nullopt);
    EXPECT_EQ(timer.programExists, std::nullopt);

    const auto& sync = items[1];
    EXPECT_EQ(sync.label, "com.example.sync.service");
    EXPECT_EQ(sync.domain, StartupScope::userAgent);
    // The item's file path includes the root, while its program stays as the unit spells it,
    // without the root.
    EXPECT_EQ(sync.plistPath,
              (root.path() / "home/u/.config/systemd/user/com.example.sync.service").string());
    EXPECT_EQ(sync.program, "/opt/Example/sync");
    EXPECT_EQ(sync.arguments, (std::vector<std::string>{"/opt/Example/sync", "--daemon"}));
    EXPECT_TRUE(sync.runAtLoad);
    EXPECT_TRUE(sync.keepAlive);
    // The field is optional, and comparing with false also fails on an empty value. "Known to be
    // enabled" and "no state known" therefore stay distinct.
    EXPECT_EQ(sync.disabledOverride, false);
    EXPECT_EQ(sync.programExists, true);
    EXPECT_EQ(sync.signingStatus, "unsigned");
    // Matches the second dotted part of the label com.example.sync.service, not the folder name
    // Example.
    EXPECT_EQ(sync.ownerGuess, "example");
    EXPECT_TRUE(sync.isManageable());

    const auto& odd = items[2];
    EXPECT_EQ(odd.label, "odd.service");
    EXPECT_EQ(odd.program, "/usr/bin/odd");

    const auto& tray = items[3];
    EXPECT_EQ(tray.label, "org.tool.Tray");
    EXPECT_EQ(tray.arguments, (std::vector<std::string>{"/usr/bin/tray", "--minimized"}));
    EXPECT_EQ(tray.disabledOverride, true);
    EXPECT_EQ(tray.programExists, false);
    // Signature checks were requested, but a missing program is not inspected and keeps this
    // default text.
    EXPECT_EQ(tray.signingStatus, "not checked");

    const auto& cups = items[4];
    EXPECT_EQ(cups.domain, StartupScope::globalDaemon);
    EXPECT_EQ(cups.disabledOverride, true); // from the system manager's states
    EXPECT_FALSE(cups.isManageable());

    // Without signature checks every program still has its existence set.
    auto unchecked = StartupItems::inventory({StartupScope::userAgent}, "/home/u", false, 1000,
                                             root.path(), systemctl());
    EXPECT_EQ(unchecked[1].programExists, true);
    EXPECT_EQ(unchecked[1].signingStatus, "not checked");

    // Global agents use the user manager's states.
    auto agents = StartupItems::inventory({StartupScope::globalAgent}, "/home/u", false, 1000,
                                          root.path(), systemctl());
    ASSERT_EQ(agents.size(), 1u);
    // shared.service is masked in the user table and absent from the system one, so true shows
    // both which table was read and that masked counts as disabled.
    EXPECT_EQ(agents[0].disabledOverride, true);
}

// What vouches for the programs is asked once for all the checked programs that exist, in
// the items' order, below the root; its answers are the items'.
TEST_F(StartupItemsTest, TheCheckedProgramsAreVouchedForInOneQuestion) {
    write("home/u/.config/systemd/user/a.service", "[Service]\nExecStart=/usr/bin/a\n");
    write("home/u/.config/systemd/user/b.service", "[Service]\nExecStart=/opt/B/b --x\n");
    // This program is never written below the root, so it must be left out of the question while
    // its item stays in the list.
    write("home/u/.config/systemd/user/gone.service", "[Service]\nExecStart=/usr/bin/gone\n");
    write("usr/bin/a", "a");
    write("opt/B/b", "b");
    std::vector<std::vector<std::string>> asked;
    // Records each question and returns one result per program asked about. Results are matched by
    // position, so the first belongs to a and the second to b.
    const auto vouch = [&](const std::filesystem::path& below,
                           const std::vector<std::string>& programs) {
        EXPECT_EQ(below, root.path());
        asked.push_back(programs);
        return std::vector<CodeSignature::Result>{{"Debian", "valid"}, {std::nullopt, "invalid"}};
    };
    const auto items = StartupItems::inventory({StartupScope::userAgent}, "/home/u", true, 1000,
                                               root.path(), systemctl(), vouch);
    const std::string prefix = root.path().string();
    // The outer list has a single element, which proves there was one call. The paths asked about
    // carry the root, unlike the program paths in the items.
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{
                         {prefix + "/usr/bin/a", prefix + "/opt/B/b"}}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].teamID, "Debian");
    EXPECT_EQ(items[0].signingStatus, "valid");
    EXPECT_EQ(items[1].signingStatus, "invalid");
    // The missing program uses up no answer and keeps the default.
    EXPECT_EQ(items[2].signingStatus, "not checked");
}

// A command without a slash is looked up below the root and replaced by its full path. If it is
// not found, the bare name stays and programExists is false.
TEST_F(StartupItemsTest, BareCommandsAreFoundOnTheSearchPathAndItemsCarryTheirOwnNames) {
    write("home/u/.config/autostart/xdg-user-dirs.desktop",
          "[Desktop Entry]\nType=Application\nName=User folders update\n"
          "Exec=xdg-user-dirs-update\n");
    write("home/u/.config/autostart/gone.desktop",
          "[Desktop Entry]\nType=Application\nName=Gone\nExec=kestrin-no-such-program --x\n");
    // Here true is the name of a command, not a boolean. For a unit the display name comes from
    // Description, for an autostart entry from Name.
    write("home/u/.config/systemd/user/keyring.service",
          "[Unit]\nDescription=GNOME Keyring daemon\n[Service]\nExecStart=true\n");
    write("usr/bin/xdg-user-dirs-update", "#!/bin/sh\n");
    // An empty file without execute permission is enough for the lookup in this test.
    write("usr/bin/true", "");

    auto items = StartupItems::inventory({StartupScope::userAgent}, "/home/u", false, 1000,
                                         root.path(), systemctl());
    ASSERT_EQ(items.size(), 3u);
    // The service manager's folder comes before the session's autostart folder.
    const auto& gone = items[1];
    EXPECT_EQ(gone.program, "kestrin-no-such-program");
    EXPECT_EQ(gone.programExists, false);
    EXPECT_EQ(gone.displayName, "Gone");
    const auto& keyring = items[0];
    EXPECT_EQ(keyring.program, "/usr/bin/true");
    EXPECT_EQ(keyring.programExists, true);
    EXPECT_EQ(keyring.displayName, "GNOME Keyring daemon");
    const auto& folders = items[2];
    EXPECT_EQ(folders.program, "/usr/bin/xdg-user-dirs-update");
    EXPECT_EQ(folders.programExists, true);
    EXPECT_EQ(folders.displayName, "User folders update");
}

// An entry of the user's in ~/.config/autostart replaces the system's entry of that name, as
// the session reads them: one row, the user's, off when it switches the entry off.
TEST_F(StartupItemsTest, TheUsersAutostartEntryReplacesTheSystemsOfTheSameName) {
    // The helper's home must be the same folder that inventory reaches for /home/u below the root,
    // or the user's entries would not be seen.
    testing::LinuxDesktopHome desktop(root.path() / "home/u", root.path());
    desktop.disabledAutostartOverrides();
    const auto items = StartupItems::inventory({StartupScope::userAgent, StartupScope::globalAgent},
                                               "/home/u", false, 1000, root.path(), systemctl());
    std::vector<std::tuple<std::string, StartupScope, std::optional<bool>>> rows;
    for (const auto& item : items) {
        rows.emplace_back(item.label, item.domain, item.disabledOverride);
    }
    // The user's rows come first, and both are switched off. The remaining system entry has no
    // switch of its own, so its state is empty rather than false.
    EXPECT_EQ(rows, (std::vector<std::tuple<std::string, StartupScope, std::optional<bool>>>{
                        {"geoclue-demo-agent", StartupScope::userAgent, true},
                        {"org.gnome.Software", StartupScope::userAgent, true},
                        {"user-dirs-update-gtk", StartupScope::globalAgent, std::nullopt},
                    }));
    // Asked for the system's entries alone, the overridden ones still stay out.
    const auto global = StartupItems::inventory({StartupScope::globalAgent}, "/home/u", false, 1000,
                                                root.path(), systemctl());
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].label, "user-dirs-update-gtk");
    // A link in the user's folder is no entry of the user's, so it replaces nothing.
    std::filesystem::remove(desktop.at(".config/autostart/org.gnome.Software.desktop"));
    // The regular file had to be removed first, because create_symlink throws when the path
    // already exists.
    std::filesystem::create_symlink(desktop.system("etc/xdg/autostart/org.gnome.Software.desktop"),
                                    desktop.at(".config/autostart/org.gnome.Software.desktop"));
    const auto linked = StartupItems::inventory({StartupScope::globalAgent}, "/home/u", false, 1000,
                                                root.path(), systemctl());
    // org.gnome.Software is back beside user-dirs-update-gtk, while geoclue-demo-agent is still
    // replaced by the user's regular file.
    EXPECT_EQ(linked.size(), 2u);
}

TEST_F(StartupItemsTest, NoFoldersNoItemsAndNoManagerNoStates) {
    // The root is still empty here, so missing folders must give an empty list rather than an
    // error.
    EXPECT_TRUE(StartupItems::inventory({StartupScope::userAgent, StartupScope::systemAgent},
                                        "/home/nobody", true, 1000, root.path(), systemctl())
                    .empty());
    write("etc/systemd/system/cups.service", "[Service]\nExecStart=/usr/sbin/cupsd\n");
    // A runner that returns nothing models a manager that cannot be asked. The item is still
    // listed, only without a state.
    auto items = StartupItems::inventory({StartupScope::globalDaemon}, "/home/u", false, 0,
                                         root.path(), [](auto&&...) { return std::nullopt; });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].disabledOverride, std::nullopt);
}

TEST_F(StartupItemsTest, ALinkInADomainFolderIsNotFollowed) {
    write("secret.service", "[Service]\nExecStart=/bin/secret\n");
    std::filesystem::create_directories(root.path() / "etc/systemd/system");
    // The target is a well-formed unit inside the root, so the link itself is the only reason to
    // leave it out.
    std::filesystem::create_symlink(root.path() / "secret.service",
                                    root.path() / "etc/systemd/system/linked.service");
    EXPECT_TRUE(StartupItems::inventory({StartupScope::globalDaemon}, "/home/u", false, 0,
                                        root.path(), systemctl())
                    .empty());
}

TEST(StartupItems, AutostartEntriesAreReadAsTheSessionReadsThem) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
        std::optional<bool> disabled;
    };
    // In the first case the quotes keep the space inside one argument, %f disappears and 100%%
    // becomes 100%. An explicit enabled=true gives no override, just like an absent key, and an
    // entry without Exec is still an item, with no arguments.
    const Case cases[] = {
        {"[Desktop Entry]\nName=A\nExec=\"/opt/My Tool/run\" --open %f 100%%\n",
         {"/opt/My Tool/run", "--open", "100%"},
         std::nullopt},
        {"[Desktop Entry]\nName=A\nExec=a\nX-GNOME-Autostart-enabled=false\n", {"a"}, true},
        {"[Desktop Entry]\nName=A\nExec=a\nX-GNOME-Autostart-enabled=true\n", {"a"}, std::nullopt},
        {"[Desktop Entry]\nName=A\nExec=a\nHidden=true\n", {"a"}, true},
        {"[Desktop Entry]\nName=A\n", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The text is passed in directly; the path supplies the label, so a.b.desktop gives a.b,
        // whose second part b is the owner.
        const auto item = StartupItems::parse(c.text, "/etc/xdg/autostart/a.b.desktop",
                                              StartupScope::globalAgent);
        ASSERT_TRUE(item) << c.text;
        EXPECT_EQ(item->label, "a.b");
        EXPECT_EQ(item->arguments, c.arguments) << c.text;
        EXPECT_EQ(item->disabledOverride, c.disabled) << c.text;
        EXPECT_TRUE(item->runAtLoad);
        EXPECT_EQ(item->ownerGuess, "b");
        EXPECT_EQ(item->signingStatus, "not checked");
    }
    // Either a file name with the wrong suffix or a missing [Desktop Entry] group is enough to
    // yield no item.
    EXPECT_FALSE(
        StartupItems::parse("[Desktop Entry]\nName=A\n", "/x/readme.txt", StartupScope::userAgent));
    EXPECT_FALSE(StartupItems::parse("[Other]\nName=A\n", "/x/a.desktop", StartupScope::userAgent));
}

TEST_F(StartupItemsTest, CodeSignaturesAreUnsignedForWhatExistsAndUnreadableOtherwise) {
    write("opt/Tool.app/Contents/MacOS/tool", "#!/bin/sh\n");
    write("usr/bin/plain", "#!/bin/sh\n");
    // A folder such as Tool.app is accepted like a plain file. /dev/null exists but is neither
    // file nor folder, so it is unreadable like a missing path.
    const std::pair<std::string, CodeSignature::Result> cases[] = {
        {(root.path() / "opt/Tool.app").string(), {std::nullopt, "unsigned"}},
        {(root.path() / "usr/bin/plain").string(), {std::nullopt, "unsigned"}},
        {(root.path() / "usr/bin/missing").string(), {std::nullopt, "unreadable"}},
        {"", {std::nullopt, "unreadable"}},
        {"/dev/null", {std::nullopt, "unreadable"}},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(CodeSignature::inspect(path), expected) << path;
    }

    write("home/u/.config/systemd/user/tool.service",
          "[Service]\nExecStart=/opt/Tool.app/Contents/MacOS/tool\n");
    const auto items = StartupItems::inventory({StartupScope::userAgent}, "/home/u", true, 1000,
                                               root.path(), systemctl());
    ASSERT_EQ(items.size(), 1u);
    // The owner comes from the Tool.app folder in the program's path, not from the label
    // tool.service.
    EXPECT_EQ(items[0].ownerGuess, "Tool");
    EXPECT_EQ(items[0].teamID, std::nullopt);
    EXPECT_EQ(items[0].signingStatus, "unsigned");
}

TEST(StartupItems, TheRealMachineAnswersWithoutFailing) {
    // Without a root or runner the defaults apply and the real system is read. The list may be
    // empty, in which case the test only shows that the call returns.
    auto items = StartupItems::inventory({StartupScope::globalDaemon, StartupScope::systemDaemon},
                                         "/root", false, 0);
    for (const auto& item : items) {
        EXPECT_FALSE(item.label.empty());
    }
}

} // namespace
} // namespace orvane
