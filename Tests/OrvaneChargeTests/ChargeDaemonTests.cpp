/*
 * Runs a charge daemon one pass at a time and checks what each pass leaves behind: the bytes of
 * the controller's keys, the calls on the built-in limit, the status file, the log and the record
 * of a limit it set itself. A test arranges controller, limit, configuration and battery level
 * through the fixture, calls evaluate() and reads the results. State carries over between passes,
 * so their order matters: a conflict is announced once, a failed hand-back is retried, a failed
 * limit waits. With giveKeys() the daemon works through the keys; without keys it uses the
 * built-in limit.
 */
#include "ChargeDaemonFixture.hpp"
#include "OrvaneCharge/ChargeDaemonStatus.hpp"
#include "OrvaneCharge/ChargeProbe.hpp"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::ChargeDaemonFixture;

class ChargeDaemonTest : public ChargeDaemonFixture {
protected:
    // A limiter of the desktop's: KDE's charge limit in one user's settings. Returns its file.
    std::filesystem::path installAnotherLimiter() {
        // The fixture's temporary folder plays the root of the file system, so home folders are
        // looked for beneath it. The path is returned so that a test can delete the file and end
        // the conflict.
        const auto file = folder.path() / "home/ann/.config/powerdevilrc";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "[BatteryManagement]\nBatteryChargeStopThreshold=80\n";
        return file;
    }
};

// Walks through the order of preference. bfF0 is not removed before CHTE is added, so the last
// check has CHTE, bfF0 and a supported built-in limit side by side and still expects inhibit.
TEST_F(ChargeDaemonTest, ChoosesTheMechanismForEachCombination) {
    EXPECT_EQ(daemon().mechanism(), ChargeMechanism::native);
    limit->supported = false;
    EXPECT_EQ(daemon().mechanism(), ChargeMechanism::none);
    controller.setKey("bfF0", {});
    EXPECT_EQ(daemon().mechanism(), ChargeMechanism::gated);
    controller.setKey("CHTE", {0, 0, 0, 0}, 4, "ui32");
    limit->supported = true;
    EXPECT_EQ(daemon().mechanism(), ChargeMechanism::inhibit);
}

TEST_F(ChargeDaemonTest, HoldsTheLimitThroughTheKeysAndWritesTheStatus) {
    giveKeys();
    // The configured 82 takes effect as 80, which is what status and log report. The band hangs
    // from that 80: pause at 80, leave the key as it is at 79 and 78, charge again at 77.
    writeConfiguration("limit=82\ndischarge=0\n");
    setPercent(80);
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 1);
    EXPECT_EQ(status(), R"({"version":2,"pid":4242,"updated":1700000000,"state":"active",)"
                        R"("reason":"limit reached: charging paused","limit":80,"discharge":false,)"
                        R"("travel_until":0,"percent":80,"charging_inhibited":1,"adapter_on":1,)"
                        R"("charging_keys":true,"adapter_keys":true,"mechanism":"inhibit",)"
                        R"("native_limit":0,"native_enabled":false,"last_error":""})"
                        "\n");
    EXPECT_EQ(log, (std::vector<std::string>{"charge control: inhibit",
                                             "80% limit 80: limit reached: charging paused"}));
    // The comparison above pins the exact text and field order; decoding it as well shows that the
    // status type can read what the daemon writes.
    const auto decoded = JSONValue::parse(status()).decode<ChargeDaemonStatus>();
    EXPECT_EQ(decoded.state, "active");

    setPercent(78);
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 1); // within the band
    setPercent(77);
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 0);
}

TEST_F(ChargeDaemonTest, DischargesThroughTheAdapterAndRestoresOnAFailedWrite) {
    giveKeys();
    writeConfiguration("limit=80\ndischarge=1\n");
    setPercent(90);
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CH0I"].value[0], 1);
    EXPECT_EQ(controller.keys["CHIE"].value[0], 8);

    controller.keys["CHTE"].ignoresWrites = true;
    // The first pass left this at 1. Without going back to 0, a dropped write of 1 would still
    // read back as 1 and no error would arise.
    controller.keys["CHTE"].value = {0, 0, 0, 0};
    daemon().evaluate();
    EXPECT_EQ(daemon().stateName(), "error");
    EXPECT_EQ(daemon().lastError(), "write CHTE did not read back");
    // The failing pass also gives the adapter back, so the machine does not go on draining its
    // battery after an error.
    EXPECT_EQ(controller.keys["CH0I"].value[0], 0);
    EXPECT_NE(status().find(R"("last_error":"write CHTE did not read back")"), std::string::npos);
}

TEST_F(ChargeDaemonTest, UntrustworthyOrLinkedConfigurationMeansNoLimit) {
    giveKeys();
    // Starts with charging paused and the battery above the limit. Had the file been believed, the
    // key would stay at 1, so a 0 shows that the limit was ignored and charging allowed.
    controller.keys["CHTE"].value = {1, 0, 0, 0};
    setPercent(90);
    const auto file = paths().configDirectory / "charge.conf";
    writeConfiguration("limit=80\n");
    // Mode 0666 lets group and others write, which is enough to have the whole file refused, as if
    // no limit were configured.
    std::filesystem::permissions(file, std::filesystem::perms(0666));
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 0);
    EXPECT_NE(status().find(R"("state":"off","reason":"no limit")"), std::string::npos);
    EXPECT_EQ(log.size(), 3u); // the refusal, the mechanism, the change

    // Written by a user who owns neither it nor its folder.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    // With the mode back at 0644 only the owner is wrong. Giving a file away needs root, so the
    // test stops here for an ordinary user.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    daemon().evaluate();
    EXPECT_NE(status().find(R"("limit":0)"), std::string::npos);
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    daemon().evaluate();
    EXPECT_NE(status().find(R"("limit":80)"), std::string::npos);

    std::filesystem::remove(file);
    // The link's target holds a valid limit=80, so the 0 expected below comes from the link and
    // not from the content.
    std::ofstream(folder.path() / "elsewhere.conf") << "limit=80\n";
    std::filesystem::create_symlink(folder.path() / "elsewhere.conf", file);
    daemon().evaluate();
    EXPECT_NE(status().find(R"("limit":0)"), std::string::npos);

    // A configuration folder that is itself a link.
    std::filesystem::remove(file);
    // The folder moves aside to free its name for the link. charge.conf is then an ordinary file
    // again, and only a step on the way to it is a link.
    const auto real = folder.path() / "real-shared";
    std::filesystem::rename(paths().configDirectory, real);
    std::ofstream(real / "charge.conf") << "limit=80\n";
    std::filesystem::create_directory_symlink(real, paths().configDirectory);
    daemon().evaluate();
    EXPECT_NE(status().find(R"("limit":0)"), std::string::npos);
}

TEST_F(ChargeDaemonTest, CapsTravelModeAtSevenDays) {
    giveKeys();
    // Thirty days are 2592000 seconds, past the cap of 7 * 86400 = 604800. With the clock at
    // 1700000000 the status must say 1700604800, not 1702592000.
    writeConfiguration("limit=80\ntravel_until=" + std::to_string(now + 30 * 86400) + "\n");
    setPercent(90);
    daemon().evaluate();
    EXPECT_NE(status().find(R"("travel_until":)" + std::to_string(now + 604800)),
              std::string::npos);
    EXPECT_NE(status().find("travel mode: charging to 100%"), std::string::npos);
}

TEST_F(ChargeDaemonTest, StandsDownForAnotherLimiterOnce) {
    giveKeys();
    // These are the values that discharging sets, planted before this daemon has made a pass.
    // Standing down must clear them although it did not write them and no configuration asks for
    // anything.
    controller.keys["CH0I"].value = {1};
    controller.keys["CHIE"].value = {8};
    const auto limiterFile = installAnotherLimiter();
    daemon().evaluate();
    // The second pass meets the same conflict and must log nothing new, which is why the clearing
    // message is found at log[1].
    daemon().evaluate();
    EXPECT_NE(status().find(R"("state":"conflict","reason":"KDE power management")"),
              std::string::npos);
    EXPECT_EQ(controller.keys["CH0I"].value[0], 0); // not left running from the battery
    std::filesystem::remove(limiterFile);
    daemon().evaluate();
    EXPECT_EQ(log[0], "standing down: KDE power management is installed");
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "standing down: KDE power management is installed"), 1);
    EXPECT_EQ(log[1], "conflict cleared");
}

// Programs of this system that set the battery's threshold themselves are limiters too: TLP
// with a threshold, installed and enabled, and the desktop's own charge limit.
TEST_F(ChargeDaemonTest, StandsDownForTheSystemsOwnLimiters) {
    const auto write = [this](const std::string& relative, const std::string& text) {
        const auto path = folder.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    giveKeys();
    writeConfiguration("limit=80\n");
    // At 90% with a limit of 80 the daemon would normally write 1 to CHTE, so the 0 checked below
    // shows that it held back.
    setPercent(90);
    write("etc/tlp.conf", "STOP_CHARGE_THRESH_BAT0=80\n");
    // Empty files are enough for the program and the enabled unit; the threshold comes from
    // tlp.conf.
    write("usr/sbin/tlp", "");
    write("etc/systemd/system/multi-user.target.wants/tlp.service", "");
    daemon().evaluate();
    EXPECT_NE(status().find(R"("state":"conflict","reason":"TLP")"), std::string::npos);
    EXPECT_NE(daemon().probeJSON().find(R"("conflict":"TLP")"), std::string::npos);
    EXPECT_EQ(controller.keys["CHTE"].value[0], 0) << "nothing written while it stands down";

    // Removing the threshold ends TLP's conflict even with program and unit still in place. The
    // KDE file appears before the next pass, so one conflict follows the other directly and
    // "conflict cleared" is logged once, not twice.
    std::filesystem::remove(folder.path() / "etc/tlp.conf");
    write("home/ann/.config/powerdevilrc", "[BatteryManagement]\nBatteryChargeStopThreshold=80\n");
    daemon().evaluate();
    EXPECT_NE(status().find(R"("state":"conflict","reason":"KDE power management")"),
              std::string::npos);

    std::filesystem::remove(folder.path() / "home/ann/.config/powerdevilrc");
    daemon().evaluate();
    EXPECT_NE(status().find(R"("state":"active")"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), "conflict cleared"), 1);
}

// Other limiters write thresholds only: standing down hands the battery back as Kestrin
// found it, once, and leaves what they do afterwards alone.
TEST_F(ChargeDaemonTest, StandingDownHandsTheBatteryBackOnce) {
    giveKeys();
    writeConfiguration("limit=80\ndischarge=1\n");
    setPercent(90);
    daemon().evaluate();
    // Both keys must really be held before the limiter appears, or the zeros expected afterwards
    // would prove nothing.
    ASSERT_EQ(controller.keys["CHTE"].value[0], 1);
    ASSERT_EQ(controller.keys["CH0I"].value[0], 1);
    installAnotherLimiter();
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 0);
    EXPECT_EQ(controller.keys["CH0I"].value[0], 0);
    EXPECT_NE(status().find(R"("charging_inhibited":0,"adapter_on":1,)"), std::string::npos)
        << status();

    // Set only after the pass that handed back: a daemon that released the keys on each conflicted
    // pass would turn this 1 into 0.
    controller.keys["CHTE"].value[0] = 1; // the other limiter's own doing
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 1) << "nothing touched once handed back";
}

// A hand-back that fails is tried again at the next pass, and said in the status.
TEST_F(ChargeDaemonTest, AHandBackThatFailedIsTriedAgain) {
    giveKeys();
    writeConfiguration("limit=80\n");
    setPercent(80);
    daemon().evaluate();
    ASSERT_EQ(controller.keys["CHTE"].value[0], 1);
    // Writes are dropped only from here on. The key already holds 1, so the hand-back's 0 does not
    // read back and counts as failed.
    controller.keys["CHTE"].ignoresWrites = true;
    installAnotherLimiter();
    daemon().evaluate();
    EXPECT_NE(status().find(R"("state":"conflict","reason":"KDE power management")"),
              std::string::npos);
    EXPECT_NE(status().find(R"("last_error":"write CHTE did not read back")"), std::string::npos)
        << status();
    controller.keys["CHTE"].ignoresWrites = false;
    // The conflict still stands in this pass. Had the failed attempt been counted as a hand-back,
    // the key would stay at 1.
    daemon().evaluate();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 0);
}

// Its own built-in limit goes when it stands down; one that someone else set since stays.
TEST_F(ChargeDaemonTest, StandingDownReleasesOnlyItsOwnBuiltInLimit) {
    limit->offered = std::vector<std::int64_t>{80, 100};
    // No keys are given, so the built-in limit has to carry the 80.
    writeConfiguration("limit=80\n");
    daemon().evaluate();
    ASSERT_TRUE(limit->enabled);
    const auto limiterFile = installAnotherLimiter();
    daemon().evaluate();
    EXPECT_FALSE(limit->enabled);
    EXPECT_EQ(limit->calls.back(), "disable");
    EXPECT_FALSE(std::filesystem::exists(paths().nativeLimitRecord()));

    std::filesystem::remove(limiterFile);
    daemon().evaluate();
    ASSERT_TRUE(limit->enabled) << "set again once the other limiter is gone";
    ASSERT_EQ(read(paths().nativeLimitRecord()), "80\n");
    // The record says 80 but the limit now says 90, so it no longer counts as the daemon's own. No
    // call is made, and the record is dropped so that it stops claiming the limit.
    limit->limit = 90; // the other limiter's threshold
    installAnotherLimiter();
    const auto calls = limit->calls.size();
    daemon().evaluate();
    EXPECT_EQ(limit->calls.size(), calls);
    EXPECT_EQ(limit->limit, 90);
    EXPECT_FALSE(std::filesystem::exists(paths().nativeLimitRecord()));
}

// "release" undoes what Kestrin set whatever else is installed, and says when it cannot.
TEST_F(ChargeDaemonTest, ReleaseAllowsChargingEvenBesideAnotherLimiter) {
    giveKeys();
    // Planted without a pass, so the daemon has no memory of pausing; release has to go by what
    // the key holds.
    controller.keys["CHTE"].value[0] = 1;
    installAnotherLimiter();
    std::string message;
    EXPECT_EQ(daemon().release_all(message), 0) << message;
    EXPECT_EQ(controller.keys["CHTE"].value[0], 0);

    controller.keys["CHTE"].value[0] = 1;
    controller.keys["CHTE"].ignoresWrites = true;
    // The result is 0 when everything was undone and 1 when something failed, with the message
    // naming the step and its error.
    EXPECT_EQ(daemon().release_all(message), 1);
    EXPECT_EQ(message, "allowing charging again failed: write CHTE did not read back");
}

TEST_F(ChargeDaemonTest, NativePassSetsTheSmallestOfferedLimitAtLeastTheTarget) {
    limit->offered = std::vector<std::int64_t>{80, 85, 90, 95, 100};
    writeConfiguration("limit=72\n");
    setPercent(60);
    // A link planted where the record goes is replaced, and what it points at left alone.
    std::filesystem::create_directories(paths().nativeLimitRecord().parent_path());
    const auto planted = folder.path() / "planted";
    std::ofstream(planted) << "kept\n";
    std::filesystem::create_symlink(planted, paths().nativeLimitRecord());
    daemon().evaluate();
    // The value is set before the limit is enabled, so it is already 80 when it comes into force.
    // The target of 72 is not offered, and 80 is the first value above it.
    EXPECT_EQ(limit->calls, (std::vector<std::string>{"set 80", "enable"}));
    EXPECT_FALSE(std::filesystem::is_symlink(paths().nativeLimitRecord()));
    EXPECT_EQ(read(paths().nativeLimitRecord()), "80\n");
    EXPECT_EQ(read(planted), "kept\n");
    EXPECT_EQ(std::filesystem::status(paths().nativeLimitRecord()).permissions(),
              std::filesystem::perms(0644));
    EXPECT_NE(status().find(R"("reason":"system charge limit holds the battery")"),
              std::string::npos);
    EXPECT_NE(status().find(R"("native_limit":80,"native_enabled":true)"), std::string::npos);

    // A limit of 0 means none: the daemon switches off the limit it had set and removes the record
    // with it.
    writeConfiguration("limit=0\n");
    daemon().evaluate();
    EXPECT_EQ(limit->calls.back(), "disable");
    EXPECT_FALSE(std::filesystem::exists(paths().nativeLimitRecord()));
    EXPECT_EQ(log.back(), "60% system charge limit off");
}

TEST_F(ChargeDaemonTest, NativeLimitAlreadyOnIsAdoptedUnlessTheRecordHoldsIt) {
    // On at the wanted value but with no record, so someone else set it. The daemon makes no call
    // and claims nothing, which keeps a later release from turning it off. The log line appears
    // all the same; 50% is the fixture's starting level.
    limit->enabled = true;
    limit->limit = 80;
    writeConfiguration("limit=80\n");
    daemon().evaluate();
    EXPECT_TRUE(limit->calls.empty());
    EXPECT_FALSE(std::filesystem::exists(paths().nativeLimitRecord()));
    EXPECT_EQ(log.back(), "50% system charge limit set to 80%");
}

TEST_F(ChargeDaemonTest, NativeLimitHeldByTheRecordIsSetAgain) {
    limit->enabled = true;
    limit->limit = 80;
    std::filesystem::create_directories(paths().stateDirectory);
    // The same limit as in the test before, but now the record claims it, so the value is written
    // again. It is already on, so no "enable" follows.
    std::ofstream(paths().nativeLimitRecord()) << "80\n";
    writeConfiguration("limit=80\n");
    daemon().evaluate();
    EXPECT_EQ(limit->calls, std::vector<std::string>{"set 80"});
    EXPECT_EQ(read(paths().nativeLimitRecord()), "80\n");
}

TEST_F(ChargeDaemonTest, FailedNativeLimitIsRetriedAfterFiveMinutes) {
    // The failed set is the first pass's only call, as enable is not tried after it. At 100
    // seconds nothing is attempted; at 100 + 200 = 300 the wait is over, and set and enable bring
    // the count to 3.
    limit->setError = ChargeLimitError{"errno", 5};
    writeConfiguration("limit=80\n");
    daemon().evaluate();
    now += 100;
    daemon().evaluate();
    EXPECT_EQ(limit->calls.size(), 1u);
    EXPECT_EQ(daemon().stateName(), "error");
    EXPECT_NE(status().find(R"("reason":"could not set the system charge limit")"),
              std::string::npos);
    EXPECT_NE(status().find(R"(setting the system charge limit failed: errno 5)"),
              std::string::npos);
    now += 200;
    limit->setError.reset();
    daemon().evaluate();
    EXPECT_EQ(limit->calls.size(), 3u); // set, then enable
    EXPECT_EQ(daemon().stateName(), "active");
}

TEST_F(ChargeDaemonTest, SleepAndTerminationLeaveTheAdapterOn) {
    giveKeys();
    writeConfiguration("limit=80\ndischarge=1\n");
    setPercent(90);
    daemon().evaluate();
    ASSERT_EQ(controller.keys["CH0I"].value[0], 1);
    daemon().prepareForSleep();
    EXPECT_EQ(controller.keys["CH0I"].value[0], 0);
    EXPECT_EQ(controller.keys["CHTE"].value[0], 1); // charging keys untouched before sleep
    // Termination goes further than sleep: it allows charging too and removes the status file, so
    // no reader takes an old state for a current one.
    daemon().on_term();
    EXPECT_EQ(controller.keys["CHTE"].value[0], 0);
    EXPECT_FALSE(std::filesystem::exists(paths().statusFile()));
}

TEST_F(ChargeDaemonTest, ReleaseTurnsOffOnlyALimitItRecorded) {
    std::string message;
    limit->enabled = true;
    limit->limit = 80;
    std::filesystem::create_directories(paths().stateDirectory);
    // A record of 0 claims no limit, so the one that is on at 80 stays and release still reports
    // success.
    std::ofstream(paths().nativeLimitRecord()) << "0\n";
    EXPECT_EQ(daemon().release_all(message), 0);
    EXPECT_TRUE(limit->calls.empty());

    // Opening the stream empties the file first, so 80 replaces the 0 and matches the limit in
    // force.
    std::ofstream(paths().nativeLimitRecord()) << "80\n";
    limit->disableError = ChargeLimitError{"errno", 1};
    EXPECT_EQ(daemon().release_all(message), 1);
    EXPECT_EQ(message, "turning off the system charge limit failed: errno 1");
    limit->disableError.reset();
    EXPECT_EQ(daemon().release_all(message), 0);
    EXPECT_FALSE(std::filesystem::exists(paths().nativeLimitRecord()));
}

TEST_F(ChargeDaemonTest, ProbeJSONDecodesForTheFrontEnds) {
    controller.setKey("CHTE", {0, 0, 0, 0}, 4, "ui32");
    limit->supported = false;
    const auto probe = JSONValue::parse(daemon().probeJSON()).decode<ChargeProbe>();
    EXPECT_TRUE(probe.chargingKeys);
    EXPECT_EQ(probe.mechanism, "inhibit");
    // An ASSERT, because the next line dereferences the optional. An unsupported limit is still
    // written as an object of false, 0 and an empty list, not as null.
    ASSERT_TRUE(probe.native);
    EXPECT_EQ(*probe.native, (ChargeProbe::NativeLimit{false, false, 0, {}}));
    EXPECT_EQ(probe.keys.at("CHTE").value, "00000000");
    EXPECT_EQ(probe.keys.at("CH0B").status, "absent");
    EXPECT_EQ(probe.percent, 50);
    EXPECT_NE(daemon().probeJSON().find(R"("conflict":null,"native":{"supported":false,)"
                                        R"("enabled":false,"limit":0,"limits":[]})"),
              std::string::npos);
}

TEST_F(ChargeDaemonTest, ProbeTextListsKeysThenTheSummary) {
    controller.setKey("CHTE", {1, 0, 0, 0}, 4, "ui32");
    limit->offered = std::vector<std::int64_t>{80, 90};
    limit->enabled = true;
    limit->limit = 80;
    const std::string text = daemon().probeText();
    // An absent key's line is 17 characters with its newline, so 34 cover the first two.
    EXPECT_EQ(text.substr(0, 34), "CH0B  - (absent)\nCH0C  - (absent)\n");
    EXPECT_NE(text.find("CHTE  ui32 size=4  01 00 00 00 \n"), std::string::npos);
    EXPECT_NE(text.find("model , battery 50%, charging keys yes, adapter keys no, mechanism "
                        "inhibit, other limiter: none\n"
                        "system charge limit: supported (80 90), currently on at 80%\n"),
              std::string::npos);
}

} // namespace
} // namespace orvane
