/*
 * Runs refreshes of the slow facts over a simulated computer and checks what reaches the model:
 * the order of its change notices, a vanished charge limit being put back, another tool's limit
 * showing as a conflict, start-up item switches and power events. A test shapes the simulated tree
 * or the tools' answers, triggers the work, drains the background and then compares the model's
 * state. The model is built on first use, and the callbacks given to it record into the same
 * object that holds their answers, so a test can change an answer between two steps without
 * building a new model.
 */
#include "OrvaneApp/Model/Charge/ChargeCapability.hpp"
#include "OrvaneApp/Model/Charge/ChargeStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/SimulatedChargeMachine.hpp"

#include <QObject>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::SimulatedChargeMachine;

// The model over the simulated computer: its probes read the computer's tree, and the tools
// the slow facts run (the user's service manager, the journal) are absent, as on a machine
// without either; a test may answer them.
class SimulatedComputer {
public:
    // The machine is built over the fixture, so the fixture has to stay declared before it:
    // members are initialised in the order of their declarations.
    SimulatedComputer() : machine(fixture) {}

    // Builds the model on the first call and returns the same one afterwards. The callbacks
    // capture this object, so it must stay at its address while the model lives.
    AppModel& model() {
        if (!model_) {
            auto services = fixture.services();
            services.host.root = machine.root();
            services.host.tools = [this](const std::filesystem::path& tool,
                                         const std::vector<std::string>& arguments,
                                         double) -> std::optional<Tool::Result> {
                // Logged before the answer is chosen, so a call that gets no answer is recorded
                // too. Only the file name and the first argument are kept: journalctl run with
                // "-q" and further arguments becomes "journalctl -q".
                toolCalls.push_back(tool.filename().string() + " " +
                                    (arguments.empty() ? "" : arguments.front()));
                if (tool.filename() == "journalctl" && journal) {
                    return Tool::Result{.status = 0, .output = *journal, .timedOut = false};
                }
                return std::nullopt;
            };
            // The status is read when the call happens, not when the model is built, so a test can
            // make the next switch succeed or fail by setting serviceManagerStatus.
            services.host.serviceManager = [this](const std::vector<std::string>& arguments) {
                switched.push_back(arguments);
                return std::optional<std::int32_t>(serviceManagerStatus);
            };
            model_ = std::make_unique<AppModel>(std::move(services), fixture.clock);
        }
        return *model_;
    }

    // A start-up item of the user's, as the simulated computer holds it.
    void addAutostartEntry(const std::string& name) const {
        // relative_path() drops the leading slash. Joining an absolute path would discard
        // machine.root() and write to the fixture's home folder itself; with root /r and home
        // /t/home the entry lands in /r/t/home/.config/autostart.
        const auto folder = machine.root() /
                            std::filesystem::path(fixture.folder.path() / "home").relative_path() /
                            ".config/autostart";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/usr/bin/" << name
            << "\n";
    }

    // One slow-facts refresh, waited for to its end.
    bool refresh() {
        // The completion writes to this local by reference, so the background work is drained
        // before returning. False means that the completion had not run by then.
        bool done = false;
        model().refreshSlowFacts([&] { done = true; });
        testing::finishBackgroundWork();
        return done;
    }

    std::vector<AuditEntry> chargeAudit() { return model().audit()->entries(-1, "charge-limit"); }

    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine;
    std::vector<std::string> toolCalls;
    // While this is empty, journalctl gets no answer, just like the other tools; a text is
    // returned as its output with status 0.
    std::optional<std::string> journal;
    // One inner list of arguments per call of the service manager callback. Start-up switches show
    // here, while plain queries of systemctl go through the tools callback into toolCalls.
    std::vector<std::vector<std::string>> switched;
    std::int32_t serviceManagerStatus = 0;

private:
    // Declared last so that it is destroyed first: its callbacks use the members above.
    std::unique_ptr<AppModel> model_;
};

// Inherits the computer so that tests can use its members directly. Tests that need a fresh
// computer for each case make a local SimulatedComputer instead.
class SlowFactsModel : public ::testing::Test, public SimulatedComputer {
protected:
    // Hides the base's version because ASSERT_TRUE needs a function returning void. A failure
    // leaves only this helper; the test body goes on.
    void refresh() { ASSERT_TRUE(SimulatedComputer::refresh()); }
};

TEST_F(SlowFactsModel, PublishedInOrder) {
    addAutostartEntry("syncthing");
    // A configuration that differs from the default, so that its publication shows.
    const auto config = fixture.chargePaths().configDirectory;
    std::filesystem::create_directories(config);
    std::ofstream(config / "charge.conf") << "limit=70\n";

    auto& m = model();
    std::vector<std::string> order;
    // The four recorders differ only in the sender, because the signals belong to different parts
    // of the model. They all append to one list, which is what makes the order across those parts
    // comparable.
    auto record = [&](auto signal, const char* name) {
        QObject::connect(&m, signal, &m, [&order, name] { order.push_back(name); });
    };
    auto recordCharge = [&](auto signal, const char* name) {
        QObject::connect(&m.charge(), signal, &m, [&order, name] { order.push_back(name); });
    };
    auto recordFacts = [&](auto signal, const char* name) {
        QObject::connect(&m.systemFacts(), signal, &m, [&order, name] { order.push_back(name); });
    };
    auto recordOutcomes = [&](auto signal, const char* name) {
        QObject::connect(&m.outcomes(), signal, &m, [&order, name] { order.push_back(name); });
    };
    recordFacts(&SystemFactsModel::capabilitiesDidChange, "capabilities");
    recordCharge(&ChargeModel::chargeLimitStatusDidChange, "chargeLimitStatus");
    recordCharge(&ChargeModel::chargeStateDidChange, "chargeState");
    recordCharge(&ChargeModel::chargeConfigDidChange, "chargeConfig");
    recordFacts(&SystemFactsModel::startupItemsDidChange, "startupItems");
    recordFacts(&SystemFactsModel::powerSummaryDidChange, "powerSummary");
    record(&AppModel::fullDiskAccessGrantedDidChange, "fullDiskAccessGranted");
    recordFacts(&SystemFactsModel::diagnosisDidChange, "diagnosis");
    // Recorded although it is not expected below: a refresh that puts nothing back must leave no
    // message, and a notice here would show up as an extra name.
    recordOutcomes(&OutcomeLog::lastActionMessageDidChange, "lastActionMessage");

    refresh();
    // The whole list is compared, so a notice sent twice fails the test as much as one in the
    // wrong place.
    EXPECT_EQ(order, (std::vector<std::string>{"capabilities", "chargeLimitStatus", "chargeState",
                                               "chargeConfig", "startupItems", "powerSummary",
                                               "fullDiskAccessGranted", "diagnosis"}));
    ASSERT_TRUE(m.systemFacts().capabilities());
    // The capabilities are announced before the charge state, yet the report must already agree
    // with the state that the same refresh publishes.
    EXPECT_EQ((*m.systemFacts().capabilities())[CapabilityID::chargeLimitControl],
              chargeCapability(m.charge().chargeState()));
    EXPECT_EQ(m.charge().chargeConfig().limit, 70);
    ASSERT_EQ(m.systemFacts().startupItems().size(), 1u);
    EXPECT_EQ(m.systemFacts().startupItems().front().label, "syncthing");
    // Full Disk Access counts as granted here.
    EXPECT_TRUE(m.fullDiskAccessGranted());
    EXPECT_FALSE(m.fullDiskAccessPrompt());

    // Nothing changed since: a second refresh, even later, tells of nothing, and the report
    // carries the model's time.
    const Date firstMade = m.systemFacts().capabilities()->generatedAt;
    EXPECT_EQ(firstMade, fixture.clock.now());
    order.clear();
    // With the clock moved, a report stored again would carry a time 30 later than firstMade. The
    // comparison of reports therefore cannot count the time itself as a difference.
    fixture.clock.advance(30);
    refresh();
    // The message is evaluated only when the check fails, which means the list has a first
    // element.
    EXPECT_TRUE(order.empty()) << order.front();
    EXPECT_EQ(m.systemFacts().capabilities()->generatedAt, firstMade)
        << "an equal report is not stored again";
}

// The first case meets every condition for a put-back, and each of the others breaks exactly one
// of them. A refused put-back must leave neither an audit entry nor a message.
TEST_F(SlowFactsModel, ChargeLimitRemovedFromOutsideIsPutBack) {
    struct Case {
        const char* name;
        bool serviceRunning;
        std::function<void(AppModel&)> setUp;
        bool putBack;
    };
    const auto nothing = [](AppModel&) {};
    const Case cases[] = {
        {"running, nothing under way", true, nothing, true},
        {"service not running", false, nothing, false},
        {"a charge operation under way", true,
         [](AppModel& m) { inject(m.charge()).setChargeBusy(true); }, false},
        {"the product being removed", true,
         [](AppModel& m) { inject(m.charge()).setUninstalling(true); }, false},
        {"an earlier put-back failed", true,
         [](AppModel& m) { inject(m.charge()).setChargeRestoreFailed(true); }, false},
    };
    for (const Case& c : cases) {
        // A new computer for each case keeps the audit entries, the flags and the written
        // configuration of one case out of the next.
        SimulatedComputer computer;
        if (c.serviceRunning) {
            computer.machine.install();
            computer.machine.runDaemonPass(80);
        }
        auto& m = computer.model();
        // The settings ask for 85 while the test has written no charge.conf. That difference is
        // what the refresh takes for a limit removed from outside.
        m.mutateSettings([](AppSettings& settings) { settings.chargeCeilingPercent = 85; });
        // Runs before the refresh, so that the flag it sets is in place when the refresh decides
        // about the put-back.
        c.setUp(m);
        ASSERT_TRUE(computer.refresh()) << c.name;

        const auto entries = m.audit()->entries(-1, "charge-limit");
        if (c.putBack) {
            EXPECT_EQ(m.charge().chargeConfig().limit, 85) << c.name;
            EXPECT_EQ(m.outcomes().lastActionMessage(),
                      "The charge limit had been removed by something "
                      "outside Kestrin; it is set back to 85%.")
                << c.name;
            // One put-back leaves two entries, both with the system and not the user as the actor;
            // the one returned first must carry the success.
            ASSERT_EQ(entries.size(), 2u) << c.name;
            for (const auto& entry : entries) {
                EXPECT_EQ(entry.actor, AuditActor::system) << c.name;
            }
            EXPECT_EQ(entries.front().outcome, AuditOutcome::succeeded) << c.name;
            EXPECT_TRUE(std::filesystem::exists(computer.fixture.chargePaths().configDirectory /
                                                "charge.conf"))
                << c.name;
        } else {
            EXPECT_TRUE(entries.empty()) << c.name;
            EXPECT_FALSE(m.outcomes().lastActionMessage()) << c.name;
        }
    }
}

// A configuration left as a link that leads nowhere gives the daemon nothing to obey, so the
// limit is put back as a file of its own.
TEST_F(SlowFactsModel, ChargeLimitLeftAsALinkToNothingIsPutBack) {
    SimulatedComputer computer;
    computer.machine.install();
    computer.machine.runDaemonPass(80);
    auto& m = computer.model();
    m.mutateSettings([](AppSettings& settings) { settings.chargeCeilingPercent = 85; });
    const auto config = computer.fixture.chargePaths().configFile();
    std::filesystem::create_directories(config.parent_path());
    // The target is never created. A check that follows links finds nothing here, although the
    // name itself is taken in the folder.
    std::filesystem::create_symlink(config.parent_path() / "gone.conf", config);
    ASSERT_TRUE(computer.refresh());

    EXPECT_EQ(m.charge().chargeConfig().limit, 85);
    // symlink_status does not follow the link. Had the limit been written through the link into
    // gone.conf, a check that follows links would pass, while this one fails.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(config)));
}

// TLP set to hold the battery's threshold: the detection lists it, the charge service's probe
// stands down for it, and the charge card's state is the conflict with its limit.
TEST_F(SlowFactsModel, TLPOnTheComputerIsAConflictFromTheDetection) {
    // The relative path must not begin with a slash, or the join would drop the simulated root.
    const auto write = [this](const std::string& relative, const std::string& text) {
        const auto path = machine.root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    // The stop threshold of 80 is what has to come back as the limit, not the start threshold of
    // 75.
    write("etc/tlp.conf", "START_CHARGE_THRESH_BAT0=75\nSTOP_CHARGE_THRESH_BAT0=80\n");
    write("usr/sbin/tlp", "#!/bin/sh\n");
    // systemd enables a unit for a target through an entry in that target's wants folder; the
    // entry made here has no content.
    write("etc/systemd/system/multi-user.target.wants/tlp.service", "");
    refresh();

    ASSERT_TRUE(model().charge().chargeLimitStatus());
    const auto& limiters = model().charge().chargeLimitStatus()->externalLimiters;
    ASSERT_EQ(limiters.size(), 1u);
    EXPECT_EQ(limiters[0].name, "TLP");
    EXPECT_EQ(limiters[0].limitPercent, 80);
    EXPECT_EQ(model().charge().chargeState(),
              (ChargeControlState{ChargeControlState::Conflict{"TLP", false}}));
}

// The settings stay untouched here: the ceiling they start with is enough to make the first
// refresh attempt a put-back.
TEST_F(SlowFactsModel, FailedPutBackIsNotTriedAgain) {
    machine.install();
    machine.runDaemonPass(80);
    // The configuration folder cannot hold a file: the write fails.
    const auto config = fixture.chargePaths().configDirectory;
    std::filesystem::create_directories(config.parent_path());
    // With a regular file in the folder's place, charge.conf cannot be created below it. This
    // fails for root as well, which permission bits would not ensure.
    std::ofstream(config) << "not a folder\n";

    refresh();
    EXPECT_TRUE(model().charge().chargeRestoreFailed());
    EXPECT_FALSE(model().outcomes().lastActionMessage());
    // The number of entries for one failed attempt is left open. What counts is that the second
    // refresh adds none, because the first one left chargeRestoreFailed set.
    const auto attempts = chargeAudit().size();
    EXPECT_GE(attempts, 1u);

    refresh();
    EXPECT_EQ(chargeAudit().size(), attempts);
}

TEST_F(SlowFactsModel, StartupItemSwitchSaysHowItWentAndRereadsTheList) {
    addAutostartEntry("syncthing");
    refresh();
    ASSERT_EQ(model().systemFacts().startupItems().size(), 1u);
    // A copy, because each switch below makes the model read its list again.
    const StartupItem userItem = model().systemFacts().startupItems().front();
    StartupItem systemItem = userItem;
    // Only the domain differs from the user's item, so the refusal in the last case can come from
    // nothing else.
    systemItem.domain = StartupScope::globalDaemon;
    StartupItem unit = userItem;
    unit.label = "sync-agent.service";
    // Two steps up from .config/autostart/syncthing.desktop lead to .config, and the unit's path
    // is built from there. The unit is never written to the tree; it exists only as the item
    // passed to the switch.
    unit.plistPath = std::filesystem::path(userItem.plistPath)
                         .parent_path()
                         .parent_path()
                         .append("systemd/user/sync-agent.service")
                         .string();

    struct Case {
        const char* name;
        StartupItem item;
        bool enable;
        std::int32_t status;
        // A text that ends in a colon and a space is only the beginning of the expected message;
        // any other text is the whole of it.
        std::string message;
        bool ranServiceManager;
    };
    const Case cases[] = {
        {"switched off", userItem, false, 0,
         "syncthing disabled. It takes effect at the next login; you can switch it back here.",
         false},
        {"switched on", userItem, true, 0,
         "syncthing enabled. It takes effect at the next login; you can switch it back here.",
         false},
        {"a unit switched off", unit, false, 0,
         "sync-agent.service disabled. It takes effect at the next login; you can switch it back "
         "here.",
         true},
        {"the service manager refuses", unit, false, 1,
         "Could not change sync-agent.service: ", true},
        {"not the user's own item", systemItem, false, 0, "Could not change syncthing: ", false},
    };
    for (const Case& c : cases) {
        // Both lists have been filling since the model was built. Without clearing them, calls of
        // an earlier case could satisfy the checks of this one.
        switched.clear();
        toolCalls.clear();
        serviceManagerStatus = c.status;
        model().systemFacts().setStartupItem(c.item, c.enable);
        testing::finishBackgroundWork();
        ASSERT_TRUE(model().outcomes().lastActionMessage()) << c.name;
        EXPECT_TRUE(model().outcomes().lastActionMessage()->starts_with(c.message))
            << c.name << ": " << *model().outcomes().lastActionMessage();
        // For a failure the exact reason is left open, but there must be one: the message has to
        // be longer than its fixed beginning.
        if (!c.message.ends_with(": ")) {
            EXPECT_EQ(*model().outcomes().lastActionMessage(), c.message) << c.name;
        } else {
            EXPECT_GT(model().outcomes().lastActionMessage()->size(), c.message.size()) << c.name;
        }
        // A session entry is switched without the service manager, and an item outside the user's
        // own domain is refused before reaching it.
        EXPECT_EQ(!switched.empty(), c.ranServiceManager) << c.name;
        // The slow facts ran again either way (they ask the service manager for its states).
        EXPECT_NE(std::find(toolCalls.begin(), toolCalls.end(), "systemctl --user"),
                  toolCalls.end())
            << c.name;
    }
}

// Switching an autostart entry off and on through the real model: the list read back after
// each switch shows what the session will do at the next login.
TEST_F(SlowFactsModel, AutostartEntriesSwitchThroughTheUsersCopy) {
    addAutostartEntry("syncthing");
    const auto systemFolder = machine.root() / "etc/xdg/autostart";
    std::filesystem::create_directories(systemFolder);
    std::ofstream(systemFolder / "tracker.desktop")
        << "[Desktop Entry]\nType=Application\nName=Tracker\nExec=/usr/bin/tracker\n";
    refresh();
    // Returns a copy, so the result stays valid when the next switch has the list read again.
    const auto find = [&](const std::string& label) -> std::optional<StartupItem> {
        for (const auto& item : model().systemFacts().startupItems()) {
            if (item.label == label) {
                return item;
            }
        }
        return std::nullopt;
    };
    // The item is looked up anew for each switch, because switching changes it: after "off",
    // tracker is the user's copy with the domain userAgent, and that copy is what "on" has to act
    // on.
    const auto switchItem = [&](const std::string& label, bool enable) {
        const auto item = find(label);
        ASSERT_TRUE(item) << label;
        model().systemFacts().setStartupItem(*item, enable);
        testing::finishBackgroundWork();
    };
    ASSERT_TRUE(find("tracker"));
    EXPECT_EQ(find("tracker")->domain, StartupScope::globalAgent);
    // An entry for all users can be switched although the user does not own it, since a copy in
    // the user's folder can hide it. The globalDaemon item of the test above is refused instead.
    EXPECT_TRUE(find("tracker")->isManageable());

    for (const char* label : {"syncthing", "tracker"}) {
        switchItem(label, false);
        ASSERT_TRUE(find(label)) << label;
        EXPECT_EQ(find(label)->disabledOverride, true) << label;
        EXPECT_EQ(find(label)->domain, StartupScope::userAgent) << label << ": the user's copy";
        EXPECT_EQ(*model().outcomes().lastActionMessage(),
                  std::string(label) + " disabled. It takes effect at the next login; you can "
                                       "switch it back here.");

        switchItem(label, true);
        ASSERT_TRUE(find(label)) << label;
        // Any value other than true will do: the item must not be disabled, however the model
        // expresses that.
        EXPECT_NE(find(label)->disabledOverride, true) << label;
    }
    // The copy that only hid the system's entry is gone again; the system's entry is back.
    EXPECT_EQ(find("tracker")->domain, StartupScope::globalAgent);
    // The list is never cleared in this test, so it covers all four switches.
    EXPECT_TRUE(switched.empty()) << "no service manager for session entries";
}

// Both cases share one model, so the second also shows that a finished load lets a new one start
// and that its result replaces the earlier one.
TEST_F(SlowFactsModel, PowerEventsLoadOnceAtATime) {
    struct Case {
        const char* name;
        std::optional<std::string> journal;
        std::size_t events;
    };
    const Case cases[] = {
        {"journal unreadable", std::nullopt, 0},
        {"two events",
         "1765000000.000000 host systemd-sleep[10]: Entering sleep state 'suspend'...\n"
         "1765000600.000000 host systemd-sleep[10]: System returned from sleep state.\n",
         2},
    };
    for (const Case& c : cases) {
        journal = c.journal;
        toolCalls.clear();
        model().systemFacts().loadPowerEvents();
        // The flag has to be set by the call itself, before any background work is drained,
        // because it is what tells of a load under way.
        EXPECT_TRUE(model().systemFacts().powerEventsLoading()) << c.name;
        // Asks again while the first load is unfinished. The single "journalctl -q" expected below
        // shows that no second run was started.
        model().systemFacts().loadPowerEvents();
        testing::finishBackgroundWork();
        EXPECT_EQ(toolCalls, std::vector<std::string>{"journalctl -q"}) << c.name;
        EXPECT_FALSE(model().systemFacts().powerEventsLoading()) << c.name;
        // An unreadable journal still ends the load with a list, an empty one, so that it differs
        // from not having loaded at all.
        ASSERT_TRUE(model().systemFacts().powerEvents()) << c.name;
        EXPECT_EQ(model().systemFacts().powerEvents()->size(), c.events) << c.name;
    }
}

} // namespace
} // namespace orvane
