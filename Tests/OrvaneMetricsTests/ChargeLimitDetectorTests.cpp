#include "OrvaneMetrics/SystemHealth/ChargeLimitDetector.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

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
        std::ofstream(path) << text;
    }
    std::string rootText() const { return root.string(); }

    static HardwareInfo laptop() {
        HardwareInfo hardware;
        hardware.hasBattery = true;
        hardware.osVersion = "12.5.0";
        return hardware;
    }

    static BatterySnapshot heldAt(double percent, ChargingState state) {
        auto battery = BatterySnapshot::noBattery();
        battery.isPresent = true;
        battery.state = state;
        battery.chargePercent =
            Reading(percent, "%", Provenance::ioRegistry, MetricStatus::ok(), Date(0));
        return battery;
    }

    testing::TemporaryFolder root;
};

TEST_F(ChargeLimitDetectorTest, NoBatteryIsTheFixedAnswer) {
    write("Applications/AlDente.app/Contents/Info.plist", "x");
    HardwareInfo desktop;
    auto status = ChargeLimitDetector::detect(desktop, std::nullopt, rootText());
    EXPECT_EQ(status.native.level, SupportLevel::unsupported);
    EXPECT_EQ(status.native.detail, "This computer has no internal battery.");
    EXPECT_TRUE(status.externalLimiters.empty());
    EXPECT_EQ(status.controlDetail,
              "This computer has no internal battery, so there is nothing to limit.");
    EXPECT_EQ(status.observation, std::nullopt);
}

TEST_F(ChargeLimitDetectorTest, LimitersInOrderWithTheirLimits) {
    write("Applications/AlDente.app/Contents/Info.plist", "x");
    write("opt/homebrew/bin/batt", "x");
    write("etc/batt.json", R"({"limit": 80})");
    auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    ASSERT_EQ(status.externalLimiters.size(), 2u);
    EXPECT_EQ(
        status.externalLimiters[0],
        (ExternalChargeLimiter{"AlDente",
                               std::nullopt,
                               {"/Applications/AlDente.app",
                                "its configured limit is not readable from outside the app"}}));
    EXPECT_EQ(status.externalLimiters[1],
              (ExternalChargeLimiter{
                  "batt", 80, {"/opt/homebrew/bin/batt", "/etc/batt.json limit = 80"}}));
    EXPECT_EQ(status.controlDetail, baseControl +
                                        " A third-party limiter is already installed (AlDente, "
                                        "batt); change the limit in that tool.");
}

TEST_F(ChargeLimitDetectorTest, BattAloneAndItsUnusableLimits) {
    write("usr/local/bin/batt", "x");
    write("etc/batt.json", R"({"limit": 80})");
    auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    EXPECT_TRUE(
        status.controlDetail.ends_with("(batt), set to 80 %; change the limit in that tool."));
    for (const char* json : {R"({"limit": 80.5})", R"({"limit": "80"})", "[80]", "nonsense"}) {
        write("etc/batt.json", json);
        auto unusable = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
        ASSERT_EQ(unusable.externalLimiters.size(), 1u);
        EXPECT_EQ(unusable.externalLimiters[0].limitPercent, std::nullopt) << json;
        EXPECT_EQ(unusable.externalLimiters[0].evidence.size(), 1u) << json;
    }
}

TEST_F(ChargeLimitDetectorTest, BclmFromTheControllerKeys) {
    write("usr/local/bin/bclm", "x");
    struct Case {
        std::map<std::string, double> keys;
        std::optional<std::int64_t> limit;
        std::vector<std::string> evidence;
    };
    const Case cases[] = {
        {{{"BCLM", 0}, {"CHWA", 1}}, 80, {"/usr/local/bin/bclm", "SMC key CHWA reads 1"}},
        {{{"BCLM", 77}, {"CHWA", 1}}, 77, {"/usr/local/bin/bclm", "SMC key BCLM reads 77"}},
        {{{"BCLM", 101}, {"CHWA", 0}},
         std::nullopt,
         {"/usr/local/bin/bclm", "SMC key CHWA reads 0"}},
        {{}, std::nullopt, {"/usr/local/bin/bclm"}},
    };
    for (const auto& test : cases) {
        auto smc = [&](std::string_view key) -> std::optional<double> {
            auto found = test.keys.find(std::string(key));
            return found == test.keys.end() ? std::nullopt : std::optional(found->second);
        };
        auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText(), smc);
        ASSERT_EQ(status.externalLimiters.size(), 1u);
        EXPECT_EQ(status.externalLimiters[0].limitPercent, test.limit);
        EXPECT_EQ(status.externalLimiters[0].evidence, test.evidence);
    }
}

TEST_F(ChargeLimitDetectorTest, TheKernelThresholdIsTheBuiltInLimit) {
    write("sys/class/power_supply/BAT0/type", "Battery\n");
    auto without = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    EXPECT_EQ(without.native.level, SupportLevel::unsupported);
    write("sys/class/power_supply/BAT0/charge_control_end_threshold", "80\n");
    auto with = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    EXPECT_EQ(with.native.level, SupportLevel::supported);
    EXPECT_EQ(with.native.detail, "The battery's built-in charge limit is set to 80 %.");
    EXPECT_EQ(with.controlDetail, baseControl);
}

TEST_F(ChargeLimitDetectorTest, AnObservationOnlyWhileHeldBelow99) {
    auto held = ChargeLimitDetector::detect(laptop(), heldAt(80.6, ChargingState::onACNotCharging),
                                            rootText());
    EXPECT_EQ(held.observation,
              "Charging is currently held at 80 % while on external power. The system (its "
              "charge threshold or battery protection) is the likely cause; the system does not "
              "publish the reason in a documented form.");
    EXPECT_EQ(ChargeLimitDetector::detect(laptop(), heldAt(99, ChargingState::onACNotCharging),
                                          rootText())
                  .observation,
              std::nullopt);
    EXPECT_EQ(ChargeLimitDetector::detect(laptop(), heldAt(50, ChargingState::charging), rootText())
                  .observation,
              std::nullopt);
    write("usr/local/bin/batt", "x");
    auto withBatt = ChargeLimitDetector::detect(
        laptop(), heldAt(70, ChargingState::onACNotCharging), rootText());
    EXPECT_NE(withBatt.observation->find("batt is installed and is the likely cause"),
              std::string::npos);
}

// TLP counts as a limiter only when it would act: a threshold set, the program installed and
// its service enabled.
TEST_F(ChargeLimitDetectorTest, TLPWithThresholdsInstalledAndEnabled) {
    const auto installTLP = [this] {
        write("usr/sbin/tlp", "#!/bin/sh\n");
        std::filesystem::create_directories(root.path() /
                                            "etc/systemd/system/multi-user.target.wants");
        std::filesystem::create_symlink(
            "/lib/systemd/system/tlp.service",
            root.path() / "etc/systemd/system/multi-user.target.wants/tlp.service");
    };
    const auto tlpOf = [this](const ChargeLimitStatus& status) -> const ExternalChargeLimiter* {
        for (const auto& limiter : status.externalLimiters) {
            if (limiter.name == "TLP") {
                return &limiter;
            }
        }
        return nullptr;
    };
    write("etc/tlp.conf", "# TLP settings\n#STOP_CHARGE_THRESH_BAT0=80\nTLP_ENABLE=1\n");
    installTLP();
    EXPECT_EQ(tlpOf(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText())), nullptr)
        << "thresholds left commented out";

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
    EXPECT_EQ(*ChargeLimitDetector::detect(laptop(), heldAt(84, ChargingState::onACNotCharging),
                                           rootText())
                   .observation,
              "Charging is currently held at 84 % while on external power. TLP is installed and "
              "is the likely cause; the system does not publish the reason in a documented form.");

    // Not enabled, or not installed: its settings do nothing.
    std::filesystem::remove(root.path() / "etc/systemd/system/multi-user.target.wants/tlp.service");
    EXPECT_EQ(tlpOf(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText())), nullptr);
}

TEST_F(ChargeLimitDetectorTest, TheDesktopsOwnChargeLimit) {
    const std::string home = "/home/ann";
    write("home/ann/.config/powerdevilrc",
          "[General]\nBatteryChargeStopThreshold=50\n\n[BatteryManagement]\n"
          "BatteryChargeStartThreshold=75\nBatteryChargeStopThreshold=80\n");
    const auto status = ChargeLimitDetector::detect(laptop(), std::nullopt, rootText());
    ASSERT_EQ(status.externalLimiters.size(), 1u);
    EXPECT_EQ(status.externalLimiters[0],
              (ExternalChargeLimiter{"KDE power management",
                                     80,
                                     {"/home/ann/.config/powerdevilrc: "
                                      "BatteryChargeStopThreshold=80"}}));
    // Only the homes asked for, when named; a stop at 100 is no limit.
    EXPECT_TRUE(
        ChargeLimitDetector::detect(laptop(), std::nullopt, rootText(), nullptr, {"/home/bob"})
            .externalLimiters.empty());
    write("home/ann/.config/powerdevilrc", "[BatteryManagement]\nBatteryChargeStopThreshold=100\n");
    EXPECT_TRUE(ChargeLimitDetector::detect(laptop(), std::nullopt, rootText(), nullptr, {home})
                    .externalLimiters.empty());
}

TEST_F(ChargeLimitDetectorTest, FirstExisting) {
    write("b/file", "x");
    EXPECT_EQ(ChargeLimitDetector::firstExisting({"/a", "/b/file"}, rootText()), "/b/file");
    EXPECT_EQ(ChargeLimitDetector::firstExisting({}, rootText()), std::nullopt);
    EXPECT_EQ(ChargeLimitDetector::firstExisting({"/none"}, rootText()), std::nullopt);
}

} // namespace
} // namespace orvane
