/*
 * Tests switching start-up items on and off, and the audit entries this leaves. The fixture gives
 * the controller a clock that stands still, a command runner that records its arguments and
 * returns a chosen status, and a temporary folder as home and system root. A service goes through
 * systemctl commands, a desktop entry through a file in the user's autostart folder. Either way a
 * change needs a confirmation made for that item and that action.
 */
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItemController.hpp"
#include "Platform/AutostartSwitch.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using Kind = StartupItemController::Failure::Kind;

class StartupItemControllerTest : public ::testing::Test {
protected:
    // The functions given to the log and the controller read `now` and `status` when they are
    // called, so a test can change the status after construction.
    StartupItemControllerTest()
        : audit(std::make_shared<AuditLog>(Database::open(folder.path() / "kestrin.sqlite"),
                                           [this] { return now; })),
          controller(
              audit, 1000,
              [this](const std::vector<std::string>& arguments) {
                  // Recorded before the status is returned, so a command that fails is listed too.
                  commands.push_back(arguments);
                  return status;
              },
              [this] { return now; }, (folder.path() / "home").string(), folder.path() / "root") {}

    StartupItem item(std::string label, StartupScope domain = StartupScope::userAgent) {
        StartupItem result;
        result.label = std::move(label);
        // Just a text here: no such file is made, and the started entry is expected to repeat it
        // as its detail.
        result.plistPath = "/home/u/.config/systemd/user/" + result.label;
        result.domain = domain;
        return result;
    }

    // The scope ties the token to one item and one direction. The age is in seconds before `now`,
    // so a negative age dates the token in the future.
    UserAuthorization confirmation(const StartupItem& target, bool enable, double age = 10) {
        return UserAuthorization(StartupItemController::scope(target, enable), true,
                                 Date(now.secondsSince1970 - age));
    }

    // Outcome and detail of every entry, oldest first.
    std::vector<std::pair<AuditOutcome, std::string>> entries() {
        std::vector<std::pair<AuditOutcome, std::string>> result;
        auto all = audit->entries(-1);
        // The log gives its newest entry first, so it is walked backwards.
        for (auto entry = all.rbegin(); entry != all.rend(); ++entry) {
            result.emplace_back(entry->outcome, entry->detail);
        }
        return result;
    }

    // Returns the kind of the failure and keeps its text in `message`. Any other exception passes
    // through and fails the test. If nothing is thrown, ADD_FAILURE has already failed the test
    // and the kind returned is a mere filler.
    Kind failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const StartupItemController::Failure& failure) {
            message = failure.what();
            return failure.kind();
        }
        ADD_FAILURE() << "no failure";
        return Kind::commandFailed;
    }

    // Members are built in the order they stand here: the folder and the clock must come before
    // the log, and the log before the controller that is given it.
    testing::TemporaryFolder folder;
    Date now{1'700'000'000};
    // Exit status of each recorded command; empty stands for a command that gave none.
    std::optional<std::int32_t> status = 0;
    std::vector<std::vector<std::string>> commands;
    std::shared_ptr<AuditLog> audit;
    StartupItemController controller;
    std::string message;
};

TEST_F(StartupItemControllerTest, ADisableRunsTwoCommandsBetweenTwoEntries) {
    auto job = item("sync-agent.service");
    controller.setEnabled(false, job, confirmation(job, false));
    EXPECT_EQ(commands,
              (std::vector<std::vector<std::string>>{{"--user", "disable", "sync-agent.service"},
                                                     {"--user", "stop", "sync-agent.service"}}));
    EXPECT_EQ(entries(), (std::vector<std::pair<AuditOutcome, std::string>>{
                             {AuditOutcome::started, job.plistPath},
                             {AuditOutcome::succeeded,
                              "Revert with the opposite action; the unit file was not modified"}}));
    // A limit of 1 gives the newest entry, here the succeeded one.
    auto newest = audit->entries(1).front();
    EXPECT_EQ(newest.action, "launch-item-disable");
    EXPECT_EQ(newest.target, "sync-agent.service");
    EXPECT_TRUE(newest.suggestedByAssistant);

    // The runner just appends, so the commands of the disable must go before those of the enable
    // are compared.
    commands.clear();
    controller.setEnabled(true, job, confirmation(job, true));
    EXPECT_EQ(commands,
              (std::vector<std::vector<std::string>>{{"--user", "enable", "sync-agent.service"},
                                                     {"--user", "start", "sync-agent.service"}}));
}

TEST_F(StartupItemControllerTest, StaleOrMismatchedConfirmationsAreRefused) {
    auto job = item("sync-agent.service");
    // In turn: 301 seconds old, made for the opposite action, and dated six seconds ahead of the
    // clock.
    for (const auto& token :
         {confirmation(job, true, 301), confirmation(job, false), confirmation(job, true, -6)}) {
        EXPECT_EQ(failureOf([&] { controller.setEnabled(true, job, token); }), Kind::notAuthorized);
    }
    EXPECT_TRUE(commands.empty());
    auto recorded = entries();
    // Each refused confirmation leaves an entry, unlike an unusual label, which leaves none.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0],
              std::pair(AuditOutcome::refused, std::string("Missing or stale confirmation")));
}

TEST_F(StartupItemControllerTest, OnlyTheUsersOwnAgentsAreManaged) {
    // item() gives this unit a path in a user's folder all the same, so it is the domain that gets
    // it refused.
    auto job = item("cups.service", StartupScope::globalAgent);
    EXPECT_EQ(failureOf([&] { controller.setEnabled(true, job, confirmation(job, true)); }),
              Kind::notManageable);
    EXPECT_EQ(message, "Only your own services (~/.config/systemd/user) and start-up entries can "
                       "be managed; globalAgent items need administrator rights and are left "
                       "alone.");
    EXPECT_EQ(entries(),
              (std::vector<std::pair<AuditOutcome, std::string>>{
                  {AuditOutcome::refused, "Only the user's own start-up items can be managed"}}));
    EXPECT_TRUE(commands.empty());
}

TEST_F(StartupItemControllerTest, UnusualLabelsAreRefusedBeforeAnyEntryOrCommand) {
    // Some of these would mean something else to systemctl: "-H host" is an option that names
    // another machine, and an asterisk is a pattern that can match many units. The others are a
    // space, a path, an empty name and a letter outside ASCII.
    for (const char* label : {"has space.service", "../escape", "", "-H host", "glob*.service",
                              "caf\xC3\xA9.service"}) {
        auto job = item(label);
        EXPECT_EQ(failureOf([&] { controller.setEnabled(true, job, confirmation(job, true)); }),
                  Kind::notManageable)
            << label;
        EXPECT_EQ(message, "Unusual label; refusing to pass it to systemctl.");
    }
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(commands.empty());
}

TEST_F(StartupItemControllerTest, AFailedSwitchIsRecordedAndThrown) {
    auto job = item("sync-agent.service");
    status = 5;
    EXPECT_EQ(failureOf([&] { controller.setEnabled(true, job, confirmation(job, true)); }),
              Kind::commandFailed);
    EXPECT_EQ(message, "systemctl enable failed");
    status = std::nullopt;
    EXPECT_EQ(failureOf([&] { controller.setEnabled(false, job, confirmation(job, false)); }),
              Kind::commandFailed);
    EXPECT_EQ(commands.size(), 2u); // no start or stop after a failed switch
    auto recorded = entries();
    // Both calls write a started entry and then a failed one, so the failures stand at 1 and 3. A
    // command without an exit status is recorded as "n.a".
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[1], std::pair(AuditOutcome::failed, std::string("systemctl exit 5")));
    EXPECT_EQ(recorded[3], std::pair(AuditOutcome::failed, std::string("systemctl exit n.a")));
}

TEST_F(StartupItemControllerTest, NothingRunsWhenTheStartedEntryCannotBeWritten) {
    auto job = item("sync-agent.service");
    // Without its table the log cannot write the started entry. The error must leave setEnabled
    // before a command runs, so that no switch happens unrecorded.
    audit->db()->execute("DROP TABLE audit");
    EXPECT_ANY_THROW(controller.setEnabled(true, job, confirmation(job, true)));
    EXPECT_TRUE(commands.empty());
}

// A session start-up entry is switched through the user's copy in the autostart folder, read
// back, never through the service manager (which would accept any name and change nothing).
class SessionEntrySwitch : public StartupItemControllerTest {
protected:
    // The home path is absolute, and joining an absolute path with "/" would replace the root in
    // front of it, so relative_path() takes off the leading slash. With the folder at /tmp/x this
    // gives /tmp/x/root/tmp/x/home/.config/autostart.
    std::filesystem::path userFolder() const {
        return folder.path() / "root" /
               std::filesystem::path(folder.path() / "home").relative_path() / ".config/autostart";
    }
    std::filesystem::path systemFolder() const { return folder.path() / "root/etc/xdg/autostart"; }

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is in the
        // file before anything reads it.
        std::ofstream(path) << text;
    }
    // A file that is missing or cannot be opened reads as an empty text.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static StartupItem entry(const std::filesystem::path& path, StartupScope domain) {
        StartupItem result;
        // The label drops the extension: tracker.desktop becomes "tracker".
        result.label = path.stem().string();
        result.plistPath = path.string();
        result.domain = domain;
        return result;
    }
    // Makes a matching confirmation, ten seconds old, for each call, so these tests do not stop at
    // the authorization check.
    void toggle(bool enable, const StartupItem& target) {
        controller.setEnabled(enable, target, confirmation(target, enable));
    }
};

// The comment line and the translated name play no part in the switch; the copy is checked for the
// translated name.
constexpr const char* trackerEntry = "[Desktop Entry]\n"
                                     "# shipped by the package\n"
                                     "Type=Application\n"
                                     "Name=Tracker\n"
                                     "Name[de]=Verfolger\n"
                                     "Exec=/usr/bin/tracker-miner\n";

TEST_F(SessionEntrySwitch, TheUsersOwnEntryIsHiddenAndShownAgain) {
    const auto path = userFolder() / "syncthing.desktop";
    // The entry starts switched off through the GNOME key and has no Hidden line.
    write(path, "[Desktop Entry]\nType=Application\nName=Syncthing\nExec=syncthing\n"
                "X-GNOME-Autostart-enabled=false\n");
    const auto item = entry(path, StartupScope::userAgent);
    toggle(true, item);
    EXPECT_EQ(platform::AutostartSwitch::isHidden(read(path)), false);
    // Switching on takes the GNOME line out instead of setting it to true.
    EXPECT_EQ(read(path).find("X-GNOME-Autostart-enabled"), std::string::npos);

    toggle(false, item);
    EXPECT_EQ(platform::AutostartSwitch::isHidden(read(path)), true);
    // Switching off writes the standard Hidden key and does not bring the GNOME one back.
    EXPECT_NE(read(path).find("Hidden=true"), std::string::npos);
    EXPECT_NE(read(path).find("Exec=syncthing"), std::string::npos) << "the rest stays";
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(entries().back(),
              std::pair(AuditOutcome::succeeded,
                        std::string("Revert with the opposite action; only your copy in the "
                                    "autostart folder was changed")));
}

TEST_F(SessionEntrySwitch, ASystemEntryIsHiddenByACopyThatGoesAgainWhenItOnlyHid) {
    const auto system = systemFolder() / "tracker.desktop";
    write(system, trackerEntry);
    const auto item = entry(system, StartupScope::globalAgent);
    // A globalAgent entry can be managed here although a unit of that scope cannot: the change
    // goes into the user's own folder.
    ASSERT_TRUE(item.isManageable());

    toggle(false, item);
    // The copy keeps the file name, because a desktop entry in the user's autostart folder takes
    // the place of a system one with the same name.
    const auto copy = userFolder() / "tracker.desktop";
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(platform::AutostartSwitch::isHidden(read(copy)), true);
    EXPECT_NE(read(copy).find("Name[de]=Verfolger"), std::string::npos);
    EXPECT_EQ(read(system), trackerEntry) << "the system's entry is never written";

    // Turning it on removes the copy that did nothing but hide it.
    toggle(true, entry(copy, StartupScope::userAgent));
    EXPECT_FALSE(std::filesystem::exists(copy));

    // A copy the user changed otherwise keeps the change and loses only the switch.
    toggle(false, item);
    // read() has finished before write() opens and empties the file, so the old text is kept and
    // the line added. The copy now differs from the system's entry by more than the switch.
    write(copy, read(copy) + "X-Note=mine\n");
    toggle(true, entry(copy, StartupScope::userAgent));
    ASSERT_TRUE(std::filesystem::exists(copy));
    // The file stays this time, so its content has to say that the entry is no longer hidden.
    EXPECT_EQ(platform::AutostartSwitch::isHidden(read(copy)), false);
    EXPECT_NE(read(copy).find("X-Note=mine"), std::string::npos);
    EXPECT_TRUE(commands.empty());
}

TEST_F(SessionEntrySwitch, AnEntryThatCannotBeSwitchedSaysSoAndChangesNothing) {
    // No such file is ever written, so there is nothing to make a hidden copy from.
    const auto item = entry(systemFolder() / "gone.desktop", StartupScope::globalAgent);
    EXPECT_EQ(failureOf([&] { toggle(false, item); }), Kind::commandFailed);
    EXPECT_TRUE(message.starts_with("The start-up entry was not switched off: "));
    EXPECT_NE(message.find("gone.desktop"), std::string::npos) << message;
    // A failed switch must not leave a half-made copy behind.
    EXPECT_FALSE(std::filesystem::exists(userFolder() / "gone.desktop"));
    EXPECT_EQ(entries().back().first, AuditOutcome::failed);
    // A unit in the system's folders is still refused.
    auto unit =
        entry(folder.path() / "root/etc/systemd/user/cups.service", StartupScope::globalAgent);
    // entry() would have cut the label to "cups"; a unit's label includes its suffix.
    unit.label = "cups.service";
    // The scope is the same as that of tracker.desktop above, but this is a unit and not a desktop
    // entry.
    EXPECT_FALSE(unit.isManageable());
}

} // namespace
} // namespace orvane
