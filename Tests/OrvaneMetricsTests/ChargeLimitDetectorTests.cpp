#include "OrvaneMetrics/SystemHealth/ChargeLimitDetector.hpp"
#include "Support/SystemServicesStandIn.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// The control text for a machine with a battery begins with exactly this. With no other limiter it
// is the whole text; otherwise a sentence naming the limiters is appended, so tests compare the
// full string either way.
const std::string baseControl =
    "Kestrin does not control charging by itself. The system has no general interface for "
    "an arbitrary charge ceiling; the only mechanism is the battery's charge-control threshold "
    "in /sys/class/power_supply, which only some models offer and only a root service may "
    "write. Without Kestrin's charge service this is monitoring and advice only.";

class ChargeLimitDetectorTest : public ::testing::Test {
protected:
    void write(const std::string& relative, const std::string& text) {
        auto path = root.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        // Replaces a file that already exists, which tests use to change a setting between two
        // calls of detect(). Nothing is added to the text, so line ends are up to the caller.
        std::ofstream(path) << text;
    }
    std::string rootText() const { return root.string(); }
    // Where the detector looks for the system bus below the fixture root.
    std::filesystem::path busSocket() const { return root.path() / "run/dbus/system_bus_socket"; }
    // TLP with `settings` in its main file, installed and its service enabled.
    void installTLP(const std::string& settings) {
        write("etc/tlp.conf", settings);
        write("usr/sbin/tlp", "#!/bin/sh\n");
        // An ordinary empty file stands in for systemd's link here. Its presence in the wants
        // folder is what marks the service as enabled when no system bus answers.
        write("etc/systemd/system/multi-user.target.wants/tlp.service", "");
    }

    static HardwareInfo laptop() {
        HardwareInfo hardware;
        // This flag comes from the caller and opens the way to everything else: without it
        // detect() gives the fixed answer for machines with no battery, whatever the root
        // contains.
        hardware.hasBattery = true;
        hardware.osVersion = "12.5.0";
        return hardware;
    }

    static BatterySnapshot heldAt(double percent, ChargingState state) {
        // Starts from the empty snapshot and fills in only presence, state and charge, the values
        // these tests vary.
        auto battery = BatterySnapshot::noBattery();
        battery.isPresent = true;
        battery.state = state;
        battery.chargePercent =
            Reading(percent, "%", Provenance::ioRegistry, MetricStatus::ok(), Date(0));
        return battery;
    }

    // A new fixture object is made for each test, so every test starts with an empty root. Within
    // one test, files stay until they are removed.
    testing::TemporaryFolder root;
};

TEST_F(ChargeLimitDetectorTest, NoBatteryIsTheFixedAnswer) {
    // TLP is fully set up here so that an empty limiter list shows the missing battery taking
    // precedence and not a lack of limiters.
    installTLP("STOP_CHARGE_THRESH_BAT0=80\n");
    HardwareInfo desktop;
    auto status = ChargeLimitDetector::detect(desktop, std::nullopt, rootText());
    EXPECT_EQ(status.native.level, SupportLevel::unsupported);
    EXPECT_EQ(status.native.detail, "This computer has no internal battery.");
    EXPECT_TRUE(status.externalLimiters.empty());
    EXPECT_EQ(status.controlDetail,
              "This computer has no internal battery, so there is nothing to limit.");
    EXPECT_EQ(status.observation, std::nullopt);
}

// TLP, the desktop's battery protection through UPower, then KDE's own setting, each with
// its limit; the control text names them all and the first one's limit.
TEST_F(ChargeLimitDetectorTest, LimitersInOrderWithTheirLimits) {
    testing::SystemServicesStandIn services(busSocket());
    ASSERT_TRUE(services.ready());
    installTLP("STOP_CHARGE_THRESH_BAT0=85\n");
    services.setUnit("enabled", "active");
    // The four values are supported, switched on, start and end. The three programs get different
    // limits, 85, 80 and 70, so a limit that came from the wrong source would show.
    services.setThreshold(testing::SystemServicesStandIn::Threshold{true, true, 75, 80});
    write("home/ann/.config/powerdevilrc", "[BatteryManagement]\nBatteryChargeStopThreshold=70\n");

    const auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    ASSERT_EQ(status.externalLimiters.size(), 3u);
    EXPECT_EQ(status.externalLimiters[0],
              (ExternalChargeLimiter{"TLP",
                                     85,
                                     {"/etc/tlp.conf: STOP_CHARGE_THRESH_BAT0=85", "/usr/sbin/tlp",
                                      "systemd: tlp.service is active"}}));
    EXPECT_EQ(status.externalLimiters[1],
              (ExternalChargeLimiter{"Desktop battery protection",
                                     80,
                                     {"UPower: /org/freedesktop/UPower/devices/battery_BAT0 "
                                      "ChargeThresholdEnabled",
                                      "ChargeStartThreshold=75", "ChargeEndThreshold=80"}}));
    EXPECT_EQ(status.externalLimiters[2].name, "KDE power management");
    // All three names are listed, but only the 85 % of TLP is quoted, because TLP stands first in
    // the list.
    EXPECT_EQ(status.controlDetail,
              baseControl + " A third-party limiter is already installed (TLP, Desktop battery "
                            "protection, KDE power management), set to 85 %; change the limit "
                            "in that tool.");
}

// UPower's threshold is a limiter only while a battery has it switched on.
TEST_F(ChargeLimitDetectorTest, TheDesktopsBatteryProtectionThroughUPower) {
    testing::SystemServicesStandIn services(busSocket());
    ASSERT_TRUE(services.ready());
    using Threshold = testing::SystemServicesStandIn::Threshold;
    struct Case {
        const char* name;
        std::optional<Threshold> threshold;
        std::optional<std::int64_t> limit;
    };
    // Both flags must be true for a limiter. The second and third case each clear one of them
    // while an end of 80 stays in place, so the number alone counts for nothing.
    const Case cases[] = {
        {"no battery", std::nullopt, std::nullopt},
        {"thresholds unsupported", Threshold{false, true, 0, 80}, std::nullopt},
        {"supported, switched off", Threshold{true, false, 75, 80}, std::nullopt},
        {"switched on", Threshold{true, true, 55, 60}, 60},
    };
    for (const auto& test : cases) {
        services.setThreshold(test.threshold);
        const auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
        if (!test.limit) {
            EXPECT_TRUE(status.externalLimiters.empty()) << test.name;
            continue;
        }
        ASSERT_EQ(status.externalLimiters.size(), 1u) << test.name;
        EXPECT_EQ(status.externalLimiters[0].name, "Desktop battery protection");
        EXPECT_EQ(status.externalLimiters[0].limitPercent, test.limit) << test.name;
    }
}

// A threshold TLP could not use sets nothing, so TLP is no limiter.
TEST_F(ChargeLimitDetectorTest, TLPsUnusableThresholds) {
    // The values cover a fraction, a word, numbers above 100 and below 0, nothing, and an empty
    // pair of quotes. TLP is installed and enabled each time, so only the value can be the reason
    // for the empty list.
    for (const char* value : {"80.5", "eighty", "101", "-1", "", "\"\""}) {
        installTLP(std::string("STOP_CHARGE_THRESH_BAT0=") + value + "\n");
        EXPECT_TRUE(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText())
                        .externalLimiters.empty())
            << value;
    }
}

// A threshold in the kernel that Kestrin's charge service did not write is another
// program's; one it wrote, or none at all, is no other limiter.
TEST_F(ChargeLimitDetectorTest, AThresholdAnotherProgramWrote) {
    write("sys/class/power_supply/BAT0/type", "Battery\n");
    // The record is passed as a full path of its own and is not looked up below the root argument,
    // so the fixture's root has to be part of it.
    const auto record = (root.path() / "state/native-limit").string();
    struct Case {
        const char* name;
        std::optional<std::string> end;
        std::optional<std::string> start;
        std::optional<std::string> recorded;
        std::vector<std::string> evidence; // empty: no limiter
    };
    const std::string folder = "/sys/class/power_supply/BAT0";
    // An end of 100 with a start of 0 is no limit. The recorded value is compared with the end
    // threshold only: Kestrin's own 80 is accepted although the start is 77, while 90 against a
    // recorded 80 means somebody changed it. A start above 0 counts by itself, as 40 does in the
    // last case, even if the end is 100.
    const Case cases[] = {
        {"no limit", "100\n", "0\n", std::nullopt, {}},
        {"Kestrin's own", "80\n", "77\n", "80\n", {}},
        {"none recorded",
         "80\n",
         std::nullopt,
         std::nullopt,
         {folder + "/charge_control_end_threshold = 80", "Kestrin's charge service set none"}},
        {"changed after Kestrin",
         "90\n",
         "87\n",
         "80\n",
         {folder + "/charge_control_end_threshold = 90",
          folder + "/charge_control_start_threshold = 87", "Kestrin's charge service set 80"}},
        {"a start threshold only",
         "100\n",
         "40\n",
         std::nullopt,
         {folder + "/charge_control_start_threshold = 40", "Kestrin's charge service set none"}},
    };
    for (const auto& test : cases) {
        // Files outlive a case. Without these removals, "none recorded" would still find the start
        // of 77 and the record of 80 from the case before it and would pass for Kestrin's own
        // limit.
        std::filesystem::remove(root.path() /
                                "sys/class/power_supply/BAT0/charge_control_start_threshold");
        std::filesystem::remove(record);
        write("sys/class/power_supply/BAT0/charge_control_end_threshold", *test.end);
        if (test.start) {
            write("sys/class/power_supply/BAT0/charge_control_start_threshold", *test.start);
        }
        if (test.recorded) {
            write("state/native-limit", *test.recorded);
        }
        // The empty braces name no particular home folders. The record comes last, and passing it
        // is what turns on the comparison with the kernel's threshold.
        const auto status =
            ChargeLimitDetector::detect(laptop(), std::nullopt, rootText(), {}, record);
        if (test.evidence.empty()) {
            EXPECT_TRUE(status.externalLimiters.empty()) << test.name;
            continue;
        }
        ASSERT_EQ(status.externalLimiters.size(), 1u) << test.name;
        EXPECT_EQ(status.externalLimiters[0].name, "Another program") << test.name;
        EXPECT_EQ(status.externalLimiters[0].evidence, test.evidence) << test.name;
    }
    // Without the record nobody asked about the kernel's threshold.
    write("sys/class/power_supply/BAT0/charge_control_end_threshold", "60\n");
    EXPECT_TRUE(
        ChargeLimitDetector::detect(laptop(), std::nullopt, rootText()).externalLimiters.empty());
    // A program the other sources name explains the threshold itself.
    installTLP("STOP_CHARGE_THRESH_BAT0=60\n");
    // The threshold is still 60 and there is no record, which by itself would be reported as
    // "Another program". With TLP named, that entry is left out, so one limit is not listed twice.
    const auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText(), {}, record);
    ASSERT_EQ(status.externalLimiters.size(), 1u);
    EXPECT_EQ(status.externalLimiters[0].name, "TLP");
}

TEST_F(ChargeLimitDetectorTest, TheKernelThresholdIsTheBuiltInLimit) {
    write("sys/class/power_supply/BAT0/type", "Battery\n");
    // A battery is present but has no threshold file, so the model offers no built-in limit.
    // Writing the file below is the only change before the second call.
    auto without = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    EXPECT_EQ(without.native.level, SupportLevel::unsupported);
    write("sys/class/power_supply/BAT0/charge_control_end_threshold", "80\n");
    auto with = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    EXPECT_EQ(with.native.level, SupportLevel::supported);
    EXPECT_EQ(with.native.detail, "The battery's built-in charge limit is set to 80 %.");
    // The kernel's threshold appears in the native part only. It is not an external limiter, so
    // the control text gains no extra sentence.
    EXPECT_EQ(with.controlDetail, baseControl);
}

TEST_F(ChargeLimitDetectorTest, AnObservationOnlyWhileHeldBelow99) {
    // The percentage is cut and not rounded: 80.6 is shown as 80.
    auto held = ChargeLimitDetector::detect(laptop(), heldAt(80.6, ChargingState::onACNotCharging),
                                            rootText());
    EXPECT_EQ(held.observation,
              "Charging is currently held at 80 % while on external power. The system (its "
              "charge threshold or battery protection) is the likely cause; the system does not "
              "publish the reason in a documented form.");
    // This call and the next each break one condition: at 99 % a battery that does not charge is
    // simply full, and at 50 % it is charging, so nothing holds it back.
    EXPECT_EQ(ChargeLimitDetector::detect(laptop(), heldAt(99, ChargingState::onACNotCharging),
                                          rootText())
                  .observation,
              std::nullopt);
    EXPECT_EQ(ChargeLimitDetector::detect(laptop(), heldAt(50, ChargingState::charging), rootText())
                  .observation,
              std::nullopt);
    write("home/ann/.config/powerdevilrc", "[BatteryManagement]\nBatteryChargeStopThreshold=70\n");
    // Once a limiter is known, its name takes the place of the general guess about the system. The
    // text may be dereferenced below because 70 % and not charging meet both conditions.
    auto withKDE = ChargeLimitDetector::detect(laptop(), heldAt(70, ChargingState::onACNotCharging),
                                               rootText());
    EXPECT_NE(
        withKDE.observation->find("KDE power management is installed and is the likely cause"),
        std::string::npos);
}

// TLP counts as a limiter only when it would act: a threshold set, the program installed and
// its service enabled.
TEST_F(ChargeLimitDetectorTest, TLPWithThresholdsInstalledAndEnabled) {
    const auto installProgramAndLink = [this] {
        write("usr/sbin/tlp", "#!/bin/sh\n");
        std::filesystem::create_directories(root.path() /
                                            "etc/systemd/system/multi-user.target.wants");
        // The link points to a path outside the fixture that need not exist on the test machine,
        // so the link itself has to count, not its target. Creating it fails if it is already
        // there; that is why the helper runs again only after the link was removed.
        std::filesystem::create_symlink(
            "/lib/systemd/system/tlp.service",
            root.path() / "etc/systemd/system/multi-user.target.wants/tlp.service");
    };
    // The pointer leads into the status passed in. A temporary status may only be compared with
    // nullptr in the same expression; where the limiter is read afterwards, the status is kept in
    // a variable.
    const auto tlpOf = [this](const ChargeLimitStatus& status) -> const ExternalChargeLimiter* {
        for (const auto& limiter : status.externalLimiters) {
            if (limiter.name == "TLP") {
                return &limiter;
            }
        }
        return nullptr;
    };
    // The program and the enabled service are there, and the only threshold is commented out, so
    // that alone must keep TLP off the list.
    write("etc/tlp.conf", "# TLP settings\n#STOP_CHARGE_THRESH_BAT0=80\nTLP_ENABLE=1\n");
    installProgramAndLink();
    EXPECT_EQ(tlpOf(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText())), nullptr)
        << "thresholds left commented out";

    // Settings are merged one by one, not file by file. The stop value of 70 is overridden by the
    // main file's 85, whose quotes are dropped, while the start value of 60 remains. The evidence
    // names the file each effective value came from.
    write("etc/tlp.d/50-battery.conf", "START_CHARGE_THRESH_BAT0=60\nSTOP_CHARGE_THRESH_BAT0=70\n");
    write("etc/tlp.conf", "TLP_ENABLE=1\nSTOP_CHARGE_THRESH_BAT0=\"85\"\n");
    const auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    const auto* tlp = tlpOf(status);
    ASSERT_NE(tlp, nullptr);
    EXPECT_EQ(tlp->limitPercent, 85) << "the main file is read last";
    EXPECT_EQ(tlp->evidence, (std::vector<std::string>{
                                 "/etc/tlp.d/50-battery.conf: START_CHARGE_THRESH_BAT0=60",
                                 "/etc/tlp.conf: STOP_CHARGE_THRESH_BAT0=85",
                                 "/usr/sbin/tlp",
                                 "tlp.service is enabled",
                             }));
    EXPECT_EQ(status.controlDetail, baseControl + " A third-party limiter is already installed "
                                                  "(TLP), set to 85 %; change the limit in that "
                                                  "tool.");
    // The charge need not equal the limit: held at 84 with a limit of 85, TLP is still named as
    // the likely cause.
    EXPECT_EQ(*ChargeLimitDetector::detect(laptop(), heldAt(84, ChargingState::onACNotCharging),
                                           rootText())
                   .observation,
              "Charging is currently held at 84 % while on external power. TLP is installed and "
              "is the likely cause; the system does not publish the reason in a documented form.");

    // Where systemd answers, its word counts, not the link: disabled and stopped is off,
    // running though not enabled is on.
    {
        testing::SystemServicesStandIn services(busSocket());
        ASSERT_TRUE(services.ready());
        // The link in the wants folder still exists, so a null result shows that systemd's answer
        // outweighs it.
        services.setUnit("disabled", "inactive");
        EXPECT_EQ(tlpOf(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText())), nullptr);
        services.setUnit("disabled", "active");
        const auto whileRunning = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
        const auto* running = tlpOf(whileRunning);
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(running->evidence.back(), "systemd: tlp.service is active");
        // The active state is left without an answer here. Being enabled is then enough, and the
        // evidence says enabled instead of active.
        services.setUnit("enabled", std::nullopt);
        const auto whileEnabled = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
        const auto* enabled = tlpOf(whileEnabled);
        ASSERT_NE(enabled, nullptr);
        EXPECT_EQ(enabled->evidence.back(), "systemd: tlp.service is enabled");
    }

    // Not enabled, or not installed: its settings do nothing.
    std::filesystem::remove(root.path() / "etc/systemd/system/multi-user.target.wants/tlp.service");
    EXPECT_EQ(tlpOf(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText())), nullptr);
    // Puts the link back so that the next check lacks only the program; otherwise the missing link
    // would already explain the result.
    installProgramAndLink();
    std::filesystem::remove(root.path() / "usr/sbin/tlp");
    EXPECT_EQ(tlpOf(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText())), nullptr);
}

TEST_F(ChargeLimitDetectorTest, TheDesktopsOwnChargeLimit) {
    const std::string home = "/home/ann";
    // The same key stands in two sections. Only the one under [BatteryManagement] counts, so the
    // limit is 80 and the 50 under [General] is ignored. The start threshold is not part of the
    // evidence either.
    write("home/ann/.config/powerdevilrc",
          "[General]\nBatteryChargeStopThreshold=50\n\n[BatteryManagement]\n"
          "BatteryChargeStartThreshold=75\nBatteryChargeStopThreshold=80\n");
    // No homes are named, so the detector finds ann's folder by itself below the root's home
    // folder.
    const auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    ASSERT_EQ(status.externalLimiters.size(), 1u);
    EXPECT_EQ(status.externalLimiters[0],
              (ExternalChargeLimiter{"KDE power management",
                                     80,
                                     {"/home/ann/.config/powerdevilrc: "
                                      "BatteryChargeStopThreshold=80"}}));
    // Only the homes asked for, when named; a stop at 100 is no limit.
    EXPECT_TRUE(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText(), {"/home/bob"})
                    .externalLimiters.empty());
    write("home/ann/.config/powerdevilrc", "[BatteryManagement]\nBatteryChargeStopThreshold=100\n");
    // Ann's home is asked for by name this time, so the empty list can only come from the value
    // 100.
    EXPECT_TRUE(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText(), {home})
                    .externalLimiters.empty());
}

TEST_F(ChargeLimitDetectorTest, FirstExisting) {
    write("b/file", "x");
    // Paths are looked up below the root but returned as they were given, without it. The first
    // candidate does not exist and is passed over; an empty list and a list without a hit both
    // give no value.
    EXPECT_EQ(ChargeLimitDetector::firstExisting({"/a", "/b/file"}, rootText()), "/b/file");
    EXPECT_EQ(ChargeLimitDetector::firstExisting({}, rootText()), std::nullopt);
    EXPECT_EQ(ChargeLimitDetector::firstExisting({"/none"}, rootText()), std::nullopt);
}

} // namespace
} // namespace orvane
