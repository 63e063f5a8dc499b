/*
 * Checks the rules that turn battery readings, app usage and charge-service state into sentences,
 * figures, badges, notices and limits, by calling functions directly with no widgets. Small
 * builders make a reading, a battery, a sample or a service status with plain defaults, and each
 * test changes just the fields its rule depends on. Many rules are checked as tables that place
 * values on both sides of a boundary. The charge-card tests mostly contrast two kinds of hardware:
 * a built-in limit with a list of accepted values, and a verified model whose limit can go down to
 * 50%.
 */
#include "OrvaneApp/Views/Battery/BatteryText.hpp"
#include "OrvaneApp/Views/Battery/ChargeCardRules.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Makes a healthy reading with an empty unit. Units in the expected texts, such as the mAh in
// “4382 mAh”, are therefore supplied by the functions under test and not by the reading.
Reading value(double number) {
    return Reading(number, "", Provenance::publicAPI, MetricStatus::ok(), Date(0));
}

// Starts from the no-battery snapshot and fills in three fields, so the remaining readings stay as
// that snapshot leaves them and a test has to add what it wants shown.
BatterySnapshot present(double percent, ChargingState state) {
    BatterySnapshot battery = BatterySnapshot::noBattery();
    battery.isPresent = true;
    battery.chargePercent = value(percent);
    battery.state = state;
    return battery;
}

// Time is in seconds: points 720 apart lie 12 minutes apart.
SamplePoint point(double time, double value) {
    return SamplePoint(Date(time), value, std::nullopt, std::nullopt, 1);
}

// --- Subtitle --------------------------------------------------------------------------------

TEST(BatteryStatus, FollowsTheStateTheLimitAndTheHealth) {
    using enum ChargingState;
    // Both figures are turned into text: 192 minutes become 3h 12m, and a capacity of 91.7 is cut
    // to 91, not rounded to 92. With 0 minutes the time left is omitted.
    const auto withMinutes = [](double minutes) {
        auto battery = present(62, discharging);
        battery.timeRemainingMinutes = value(minutes);
        battery.systemReportedMaxCapacityPercent = value(91.7);
        return battery;
    };
    // External power is a separate flag from the charging state, so a battery can be discharging
    // and still be on the adapter, as happens in one of the paused rows.
    const auto onAdapter = [](double percent, ChargingState state) {
        auto battery = present(percent, state);
        battery.externalPowerConnected = true;
        return battery;
    };
    // Percentages are cut, not rounded: 80.6 reads 80%. A limit is mentioned when it is above 0
    // and running is true; with running false, 70% at a limit of 80 is plain charging. On the
    // adapter the pause text begins 2 points below the limit: 78 counts as paused at 80, while
    // 77.9 is still charging up to it. A missing battery is reported whatever the limit says.
    const struct {
        BatterySnapshot battery = BatterySnapshot::noBattery();
        std::int64_t limit;
        bool running;
        std::string expected;
    } cases[] = {
        {BatterySnapshot::noBattery(), 80, true, "This computer has no battery."},
        {withMinutes(192), 0, false,
         "62%, on battery, about 3h 12m left. It holds 91% of what it did when new."},
        {withMinutes(0), 0, false, "62%, on battery. It holds 91% of what it did when new."},
        {present(80.6, charging), 0, true, "80%, charging."},
        {present(70, charging), 80, false, "70%, charging."},
        {present(70, charging), 80, true, "70%, charging up to your limit of 80%."},
        {onAdapter(79.5, charging), 80, true,
         "79%, on the power adapter. Charging is paused at your limit of 80%, which slows the "
         "battery's ageing."},
        {onAdapter(78, discharging), 80, true,
         "78%, on the power adapter. Charging is paused at your limit of 80%, which slows the "
         "battery's ageing."},
        {onAdapter(77.9, charging), 80, true, "77%, charging up to your limit of 80%."},
        {onAdapter(79.5, charging), 80, false, "79%, charging."},
        {present(100, full), 0, false, "100%, full, on the power adapter."},
        {present(80, onACNotCharging), 0, false, "80%, on the power adapter, not charging."},
        {present(55, unknown), 0, false, "55%."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batteryStatus(c.battery, c.limit, c.running), c.expected);
    }
}

TEST(BatteryStatus, HealthFallsBackToTheWorkedOutPercentAndAPresentBatteryNeedsACharge) {
    auto battery = present(50, ChargingState::unknown);
    // No capacity reported by the system is set, so the worked-out health takes its place, in the
    // sentence and in the facts strip alike. 88.9 is cut to 88 in both.
    battery.healthPercent = value(88.9);
    EXPECT_EQ(batteryStatus(battery, 0, false), "50%. It holds 88% of what it did when new.");
    EXPECT_EQ(batteryFacts(battery)[0].value, "88");

    // The battery is still marked present, but without a charge number there is no percentage to
    // state, so the text falls back to the no-battery sentence.
    battery.chargePercent = Reading::unavailable("No charge.", "%", Provenance::publicAPI);
    EXPECT_EQ(batteryStatus(battery, 0, false), "This computer has no battery.");
}

// --- Discharge estimate ----------------------------------------------------------------------

TEST(DischargeTrend, NeedsSixFallingPointsOverTenMinutesWhileDischarging) {
    const std::string hint = "A discharge trend appears after about 10 minutes on battery.";
    std::vector<SamplePoint> falling;
    for (int index = 0; index < 6; ++index) {
        falling.push_back(point(index * 720.0, 80 - index * 2.0));
    }
    // 10 points down over an hour: 10 % per hour, 70 % left lasts 7 hours.
    const auto estimate = dischargeTrend(falling, ChargingState::discharging);
    EXPECT_TRUE(estimate.estimated);
    EXPECT_EQ(estimate.text, "Discharging at about 10.0% per hour over the last 60 min → "
                             "roughly 7h 0m left at this rate (±30% as load changes).");

    // Each series below breaks one condition and keeps the others. Five points still span 48
    // minutes and fall by 8, so they fail on count alone.
    const std::vector<SamplePoint> fivePoints(falling.begin(), falling.begin() + 5);
    auto flat = falling;
    // The last value now equals the first: the points between still fall, but there is no net drop
    // to work a rate from.
    flat.back().value = flat.front().value;
    std::vector<SamplePoint> quick;
    // Six points fall by 5, but five gaps of 100 seconds make 500 seconds, short of ten minutes.
    for (int index = 0; index < 6; ++index) {
        quick.push_back(point(index * 100.0, 80 - index));
    }
    // The last two rows reuse the good series, so the state alone withholds the estimate. In each
    // case the hint comes back with the estimated flag false.
    for (const auto& [points, state] :
         {std::pair{fivePoints, ChargingState::discharging},
          std::pair{flat, ChargingState::discharging}, std::pair{quick, ChargingState::discharging},
          std::pair{falling, ChargingState::charging},
          std::pair{falling, ChargingState::unknown}}) {
        EXPECT_EQ(dischargeTrend(points, state), (DischargeTrend{hint, false}));
    }
}

TEST(DischargeTrend, OnlyTheLastFortyPointsCount) {
    std::vector<SamplePoint> points;
    // Sixty points rising, then forty falling by 0.5 a minute.
    for (int index = 0; index < 60; ++index) {
        points.push_back(point(index * 60.0, 10 + index));
    }
    for (int index = 60; index < 100; ++index) {
        points.push_back(point(index * 60.0, 90 - (index - 60) * 0.5));
    }
    // Counting the rising points too would run from 10 up to 70.5, a net rise with no estimate.
    // The last forty go from 90 to 70.5, and 19.5 points in 39 minutes make 30% per hour.
    const auto estimate = dischargeTrend(points, ChargingState::discharging);
    ASSERT_TRUE(estimate.estimated);
    // 19.5 points over 39 minutes.
    EXPECT_NE(estimate.text.find("over the last 39 min"), std::string::npos) << estimate.text;
    EXPECT_NE(estimate.text.find("about 30.0% per hour"), std::string::npos) << estimate.text;
}

// --- Facts strip, energy users and details ---------------------------------------------------

TEST(BatteryFacts, CaptionsFollowTheFigures) {
    // Each figure has its own precision: 212.7 cycles are cut to 212, while temperature and power
    // keep one decimal. The power figure loses its sign, and the caption tells the direction
    // instead. The condition is put in lower case to fit after “Condition:”.
    auto battery = present(50, ChargingState::charging);
    battery.systemReportedMaxCapacityPercent = value(93.4);
    battery.systemReportedCondition = "Normal";
    battery.cycleCount = value(212.7);
    battery.designCycleCount = value(1000);
    battery.temperatureCelsius = value(40);
    battery.batteryPowerWatts = value(-12.34);
    const auto facts = batteryFacts(battery);
    EXPECT_EQ(facts[0], (BatteryFact{"Maximum capacity", "93", "%", "Condition: normal"}));
    EXPECT_EQ(facts[1], (BatteryFact{"Cycles", "212", "of 1000", "Rated by the maker"}));
    EXPECT_EQ(facts[2], (BatteryFact{"Temperature", "40.0", "°C", "Warm"}));
    EXPECT_EQ(facts[3], (BatteryFact{"Power", "12.3", "W", "Running the computer"}));

    // Without readings the figures become dashes but %, °C and W stay. The cycle unit is empty
    // because it is made from the design count, and the temperature caption remains “Normal”.
    const auto empty = batteryFacts(present(50, ChargingState::charging));
    EXPECT_EQ(empty[0], (BatteryFact{"Maximum capacity", "—", "%", "Of what it held when new"}));
    EXPECT_EQ(empty[1], (BatteryFact{"Cycles", "—", "", "Full charges so far"}));
    EXPECT_EQ(empty[2], (BatteryFact{"Temperature", "—", "°C", "Normal"}));
    EXPECT_EQ(empty[3], (BatteryFact{"Power", "—", "W", ""}));

    // Exactly 0.2 W either way still counts as resting; from 0.21 the sign picks the caption,
    // positive for charging and negative for running the computer.
    const struct {
        double watts;
        const char* caption;
    } power[] = {
        {0.2, "Resting"}, {-0.2, "Resting"}, {0.21, "Charging"}, {-0.21, "Running the computer"}};
    for (const auto& c : power) {
        battery.batteryPowerWatts = value(c.watts);
        EXPECT_EQ(batteryFacts(battery)[3].caption, c.caption) << c.watts;
    }
    // The warm caption starts at exactly 40, as the fact above shows, so 39.9 is still normal.
    battery.temperatureCelsius = value(39.9);
    EXPECT_EQ(batteryFacts(battery)[2].caption, "Normal");
}

TEST(EnergyUsers, KeepSixAboveTwentyMilliwattsHighestFirstTiesInOrder) {
    std::vector<AppUsage> apps;
    // App a sits at exactly 20 mW and drops out, as does d, which has no reading. Seven remain for
    // six places, so f with 21 mW is cut although it passes the threshold. Apps b and e tie at 300
    // and must keep their input order, which an unstable sort would not ensure.
    const std::pair<const char*, std::optional<double>> usage[] = {
        {"a", 20}, {"b", 300}, {"c", 4200}, {"d", std::nullopt}, {"e", 300},
        {"f", 21}, {"g", 900}, {"h", 55},   {"i", 1000},
    };
    for (const auto& [name, milliwatts] : usage) {
        AppUsage app;
        app.name = name;
        app.powerMilliwatts = milliwatts;
        apps.push_back(app);
    }
    std::vector<std::string> names;
    for (const auto& user : energyUsers(apps)) {
        names.push_back(user.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"c", "i", "g", "b", "e", "h"}));
    // Milliwatts are shown as watts here: 4200 becomes 4.2 W.
    EXPECT_EQ(energyUsers(apps).front().display, "4.2 W");
}

TEST(EnergyUsers, TheEmptyTextSaysWhetherTheComputerCanTell) {
    CapabilityReport report;
    // Having no report, or one that does not list the capability, is treated as an ordinary quiet
    // moment. The other text needs an entry that says unsupported.
    EXPECT_EQ(energyUsersEmptyText(std::nullopt), "No app is drawing much power right now.");
    EXPECT_EQ(energyUsersEmptyText(report), "No app is drawing much power right now.");
    report.capabilities.push_back(
        {CapabilityID::perProcessEnergy, SupportLevel::unsupported, std::nullopt, ""});
    EXPECT_EQ(energyUsersEmptyText(report),
              "This computer does not say which app uses how much energy.");
}

TEST(BatteryDetails, ReadingsWithDecimalsUnitsOrTheirReasons) {
    auto battery = present(50, ChargingState::charging);
    // Capacities are shown without decimals and voltage with two: 4382.4 gives 4382 and 12.614
    // gives 12.61.
    battery.designCapacityMAh = value(4382.4);
    // A stale reading without a number has no reason to show.
    battery.fullChargeCapacityMAh.value.reset();
    battery.fullChargeCapacityMAh.status = MetricStatus::stale();
    battery.voltage = value(12.614);
    // With no number to show, the reason held in the reading takes the place of the value.
    battery.amperage =
        Reading::unsupported("The battery reports no current.", "A", Provenance::publicAPI);
    // This reading does carry a number, 65, but its status is unavailable, so the reason is shown
    // and the number is not.
    battery.adapterWatts =
        Reading(65, "W", Provenance::publicAPI, MetricStatus::unavailable("No adapter."), Date(0));
    // The rows are checked by position, so their order is part of what is tested.
    const auto details = batteryDetails(battery);
    ASSERT_EQ(details.size(), 5U);
    EXPECT_EQ(details[0], (BatteryDetail{"Designed for", "4382 mAh"}));
    EXPECT_EQ(details[1], (BatteryDetail{"Holds now (raw)", "—"}));
    EXPECT_EQ(details[2], (BatteryDetail{"Voltage", "12.61 V"}));
    EXPECT_EQ(details[3], (BatteryDetail{"Current", "The battery reports no current."}));
    EXPECT_EQ(details[4], (BatteryDetail{"Adapter", "No adapter."}));

    // The reason is added as the last row, so the positions checked above do not shift.
    battery.notChargingReason = "The charge limit holds.";
    EXPECT_EQ(batteryDetails(battery).back(),
              (BatteryDetail{"Not charging because", "The charge limit holds."}));
}

TEST(BatteryText, TheChargeCardNamesThePeriod) {
    // The period's name is put in lower case inside the title.
    EXPECT_EQ(chargeCardTitle("Week"), "Charge, last week");
}

// --- Charge-limit card -----------------------------------------------------------------------

ChargeHardwareVerification verifiedModel() {
    return {ChargeHardwareVerification::Verified{"ThinkPad T14"}};
}

// The limits need not be sorted; one test passes them out of order and still expects the lowest to
// be found.
ChargeHardwareVerification systemLimit(std::vector<std::int64_t> limits) {
    return {ChargeHardwareVerification::BuiltInLimit{std::move(limits)}};
}

// Describes a battery sitting exactly at its limit with the adapter on, so a notice about being
// above the limit appears only after a test raises the percentage. The fixed update time is
// 9:26:40 in the morning in UTC, which the expected clock texts rely on.
ChargeDaemonStatus status(std::string state, std::int64_t limit) {
    ChargeDaemonStatus made;
    made.state = std::move(state);
    made.limit = limit;
    made.percent = limit;
    made.adapterOn = 1;
    made.updated = 1'773'480'400;
    return made;
}

// The hardware is the same verified model each time, so differences between running cases come
// from the service status.
ChargeControlState runningAt(ChargeDaemonStatus daemon) {
    return {ChargeControlState::Running{std::move(daemon), verifiedModel()}};
}

TEST(ChargeCard, BadgeByPresentation) {
    using State = ChargeControlState;
    // Starting wins over everything else in its row. A pending value shows as applying while it
    // differs from the limit in force: 85 against 80 does, 80 against 80 does not. Zero stands for
    // no limit, both while it is being applied and once it holds. Of the running states, error
    // alone turns the badge bad; starting and conflict show their own name in the good tint.
    const struct {
        bool starting;
        ChargeControlState state;
        std::optional<std::int64_t> applying;
        ChargeBadge expected;
    } cases[] = {
        {true, runningAt(status("active", 80)), std::nullopt, {"starting…", ChargeTint::signal}},
        {false,
         {State::Unsupported{"Checking…"}},
         std::nullopt,
         {"not available", ChargeTint::inkTertiary}},
        {false,
         {State::Conflict{"TLP", false}},
         std::nullopt,
         {"external limiter", ChargeTint::warn}},
        {false,
         {State::NotInstalled{verifiedModel()}},
         std::nullopt,
         {"not set up", ChargeTint::inkTertiary}},
        {false,
         {State::NeedsUpdate{verifiedModel()}},
         std::nullopt,
         {"not set up", ChargeTint::inkTertiary}},
        {false,
         {State::InstalledNotRunning{verifiedModel()}},
         std::nullopt,
         {"not set up", ChargeTint::inkTertiary}},
        {false, runningAt(status("active", 80)), std::nullopt, {"limit 80%", ChargeTint::good}},
        {false, runningAt(status("active", 80)), 80, {"limit 80%", ChargeTint::good}},
        {false, runningAt(status("active", 80)), 85, {"applying 85%…", ChargeTint::signal}},
        {false, runningAt(status("active", 80)), 0, {"applying no limit…", ChargeTint::signal}},
        {false, runningAt(status("off", 0)), 0, {"no limit", ChargeTint::good}},
        {false, runningAt(status("error", 80)), std::nullopt, {"error", ChargeTint::bad}},
        {false, runningAt(status("starting", 80)), std::nullopt, {"starting", ChargeTint::good}},
        {false, runningAt(status("conflict", 80)), std::nullopt, {"conflict", ChargeTint::good}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chargeBadge(c.starting, c.state, c.applying), c.expected) << c.expected.text;
    }
}

TEST(ChargeCard, TheSliderRangeAndTheIntroFollowTheVerification) {
    using State = ChargeControlState;
    // The lowest value is found although the list starts with 95.
    const State system{State::NotInstalled{systemLimit({95, 80, 90, 85})}};
    const State keys{State::NotInstalled{verifiedModel()}};
    EXPECT_EQ(lowestSelectableLimit(system), 80);
    EXPECT_EQ(lowestSelectableLimit(keys), 50);
    // Neither a conflict nor unsupported hardware carries a list of limits, so both fall back to
    // 50.
    EXPECT_EQ(lowestSelectableLimit({State::Conflict{"TLP", true}}), 50);
    EXPECT_EQ(lowestSelectableLimit({State::Unsupported{"No battery."}}), 50);

    const auto systemIntro = chargeIntro(systemLimit({80, 85, 90, 95}));
    EXPECT_EQ(systemIntro.kind, ChargeIntro::Kind::systemLimit);
    EXPECT_NE(systemIntro.summary.find("(80–95%)."), std::string::npos);
    // The kernel's threshold: the range the battery accepts, and the kernel holding it.
    EXPECT_EQ(systemIntro.seal, "Uses the battery's own charge limit (80–95%)");
    EXPECT_NE(systemIntro.howItWorks.find("the kernel then holds the battery at the limit"),
              std::string::npos);
    EXPECT_EQ(systemIntro.howItWorks.find("Settings"), std::string::npos);
    const auto keysIntro = chargeIntro(verifiedModel());
    EXPECT_NE(keysIntro.summary.find("(50–95%)."), std::string::npos);
    EXPECT_EQ(keysIntro.seal, "Verified on this model: ThinkPad T14");
    // The kernel's documented charge behaviour, not an undocumented controller.
    EXPECT_NE(keysIntro.howItWorks.find("charge_behaviour"), std::string::npos);
    EXPECT_EQ(keysIntro.howItWorks.find("document"), std::string::npos);
    // Unverified hardware gets its own kind of intro with an empty seal, since there is no model
    // or built-in limit to vouch for it.
    const auto unverified = chargeIntro({ChargeHardwareVerification::KeysPresentUnverified{}});
    EXPECT_EQ(unverified.kind, ChargeIntro::Kind::unverified);
    EXPECT_TRUE(unverified.seal.empty());
}

TEST(ChargeCard, SyncTakesTheConfigurationOrTheCeilingAtLeastTheLowestLimit) {
    using State = ChargeControlState;
    const State system{State::NotInstalled{systemLimit({80, 85, 90, 95})}};
    const State keys{State::NotInstalled{verifiedModel()}};
    // The arguments are state, configuration and ceiling. An empty configuration yields the
    // ceiling, and a configured 65 wins over a ceiling of 80. The result is then raised to the
    // lowest limit for the state: 60 becomes 80 on the built-in limit, and 40 becomes 50 during a
    // conflict.
    EXPECT_EQ(syncedLimit(keys, ChargeConfig(), 80), 80);
    EXPECT_EQ(syncedLimit(keys, ChargeConfig(65, false, std::nullopt), 80), 65);
    EXPECT_EQ(syncedLimit(system, ChargeConfig(), 60), 80);
    EXPECT_EQ(syncedLimit({State::Conflict{"TLP", false}}, ChargeConfig(), 40), 50);
}

TEST(ChargeCard, ApplyIsEnabledOnlyForAChange) {
    const ChargeConfig none;
    const ChargeConfig eighty(80, false, std::nullopt);
    // The chosen limit and flag are compared with the configuration. 100 means no limit, so
    // against an empty configuration it is no change; 80 against a stored 80 becomes a change once
    // the flag differs.
    EXPECT_TRUE(applyEnabled(80, false, none));
    EXPECT_FALSE(applyEnabled(100, false, none));
    EXPECT_FALSE(applyEnabled(80, false, eighty));
    EXPECT_TRUE(applyEnabled(80, true, eighty));
    EXPECT_TRUE(applyEnabled(85, false, eighty));
    EXPECT_EQ(limitValueText(100), "100% (no limit)");
    EXPECT_EQ(limitValueText(85), "85%");
}

TEST(ChargeCard, ConflictMessageNamesTheOtherLimiter) {
    ChargeLimitStatus limits;
    // The second limiter reports no limit of its own, which covers the case where there is no
    // number to state.
    limits.externalLimiters = {{"TLP", 85, {}}, {"Slimbook Battery", std::nullopt, {}}};
    // The leading space joins this to the sentence about the current setting and remains when that
    // sentence is absent.
    const std::string second = " Two limiters would write the same charge files of the kernel "
                               "and undo each other, so Kestrin's own service stays off while "
                               "TLP is installed.";
    EXPECT_EQ(conflictTitle("TLP"), "TLP already limits charging on this computer");
    EXPECT_EQ(conflictMessage(limits, "TLP"), "It is currently set to 85%." + second);
    EXPECT_EQ(conflictMessage(std::nullopt, "TLP"), second);
    // Both lookups give an empty text for different reasons: the first limiter has no known limit,
    // and the second name differs in case from “TLP”, so it matches nothing.
    EXPECT_EQ(externalLimiterText(limits, "Slimbook Battery"), "");
    EXPECT_EQ(externalLimiterText(limits, "tlp"), "");
}

TEST(ChargeCard, RunningNotices) {
    // No error text is set yet, so a general one stands in. The sentence about falling back to
    // normal charging follows in either case.
    auto error = status("error", 80);
    EXPECT_EQ(runningStatusNotice(error, false, true),
              (ChargeNotice{true, "The service could not apply the limit",
                            "Unknown controller error. It fell back to normal charging."}));
    error.lastError = "The threshold was refused.";
    EXPECT_EQ(runningStatusNotice(error, false, true)->message,
              "The threshold was refused. It fell back to normal charging.");

    auto above = status("active", 80);
    // The builder puts the battery at its limit, so 93 against 80 is what brings up the notice.
    above.percent = 93;
    const auto notice = runningStatusNotice(above, false, true);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "At 93%, above your 80% limit: charging is paused");
    EXPECT_NE(notice->message.find("tick “run from the battery”"), std::string::npos);
    // The last argument decides whether the message suggests running from the battery. The notice
    // vanishes altogether when the middle argument is true, or when the service is already
    // discharging.
    EXPECT_EQ(runningStatusNotice(above, false, false)->message.find("tick"), std::string::npos);
    EXPECT_FALSE(runningStatusNotice(above, true, true));
    above.discharge = true;
    EXPECT_FALSE(runningStatusNotice(above, false, true));

    auto native = status("active", 80);
    native.mechanism = "native";
    native.nativeEnabled = true;
    // The service's limit stays at 80 while the battery reports 90. That difference raises the
    // notice, and setting the reported limit back to 80 below clears it.
    native.nativeLimit = 90;
    const auto changed = changedSystemLimitNotice(native, false);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->title, "The battery is set to 90% outside Kestrin");
    // The kernel's threshold has no Settings page of its own: the notice names the file and
    // who writes it.
    EXPECT_EQ(changed->message,
              "The battery's charge limit (charge_control_end_threshold) was changed by another "
              "program after Kestrin set it, such as the desktop's power settings or a power tool "
              "like TLP. The computer follows that setting; press Apply here to set 80% again.");
    EXPECT_FALSE(changedSystemLimitNotice(native, true));
    native.nativeLimit = 80;
    EXPECT_FALSE(changedSystemLimitNotice(native, false));
}

TEST(ChargeCard, StatusRows) {
    auto daemon = status("active", 80);
    // A value of 1 is what makes the charging row say that the limit has paused it.
    daemon.chargingInhibited = 1;
    auto rows = chargeStatusRows(daemon, true);
    EXPECT_EQ(rows[0], (ChargeStatusRow{"Service", "holding the limit"}));
    EXPECT_EQ(rows[1], (ChargeStatusRow{"Charging", "paused by the limit"}));
    EXPECT_EQ(rows[2], (ChargeStatusRow{"Power", "charger"}));
    EXPECT_EQ(rows[3], (ChargeStatusRow{"Updated", "9:26:40 AM"}));

    // A state other than active is shown under its own name unless a reason is given.
    daemon.state = "starting";
    daemon.chargingInhibited = 7;
    daemon.adapterOn = 0;
    // The native mechanism replaces the charging row with the system limit, so the odd value 7 set
    // above does not appear in the rows checked.
    daemon.mechanism = "native";
    rows = chargeStatusRows(daemon, true);
    EXPECT_EQ(rows[0].value, "starting");
    EXPECT_EQ(rows[1], (ChargeStatusRow{"System limit", "off"}));
    EXPECT_EQ(rows[2].value, "battery (charger cut off to drain to the limit)");
    // A reason takes the place of the state in the service row.
    daemon.reason = "Waiting for the battery.";
    // Enabling the native limit switches its row from “off” to a number; no native limit was set
    // here, so it reads 0%.
    daemon.nativeEnabled = true;
    rows = chargeStatusRows(daemon, false);
    EXPECT_EQ(rows[0].value, "Waiting for the battery.");
    EXPECT_EQ(rows[1].value, "0%");
}

TEST(ChargeCard, TravelEndsOnlyInTheFuture) {
    const Date now(1'773'480'400);
    // An end equal to now has already passed. One minute later counts as the future and is
    // returned unchanged.
    EXPECT_FALSE(travelEnd(ChargeConfig(80, false, now), now));
    EXPECT_EQ(travelEnd(ChargeConfig(80, false, now.addingSeconds(60)), now),
              now.addingSeconds(60));
    // Twelve hours after 9:26:40 AM is 9:26 PM on the same day; the seconds are dropped.
    EXPECT_EQ(travelText(now.addingSeconds(12 * 3600)),
              "Travel mode: charging to 100% until Mar 14, 2026, 9:26 PM");
    // A default status allows running from the battery, and it takes an explicit false to rule it
    // out.
    ChargeDaemonStatus daemon;
    EXPECT_TRUE(canRunFromBattery(daemon));
    daemon.adapterKeys = false;
    EXPECT_FALSE(canRunFromBattery(daemon));
}

TEST(ChargeInstallSheet, AnnouncesTheCeilingRaisedToTheLowestLimit) {
    using State = ChargeControlState;
    const State system{State::NotInstalled{systemLimit({80, 85, 90, 95})}};
    const State keys{State::NotInstalled{verifiedModel()}};
    const State conflict{State::Conflict{"TLP", false}};
    const struct {
        std::int64_t ceiling;
        // The rows refer to the states declared above instead of copying them, so those must
        // outlive the table.
        const State& state;
        std::int64_t expected;
    } cases[] = {
        {80, system, 80}, {60, system, 80}, {87, keys, 85},     {60, keys, 60},
        {40, keys, 80},   {100, keys, 80},  {40, conflict, 80}, {55, conflict, 55},
    };
    // A ceiling that is too low for the state starts at 80, not at the lowest limit: 40 gives 80
    // here, whereas syncing gives 50 in a conflict. A ceiling of 100, meaning no limit, also
    // starts at 80. 87 becomes 85, while 60 and 55 are kept because they are at least 50.
    for (const auto& c : cases) {
        EXPECT_EQ(installStartLimit(c.ceiling, c.state), c.expected) << c.ceiling;
    }
    EXPECT_EQ(installStartText(80), "After installation the limit is set to 80%. Every change is "
                                    "listed under Quarantine › All changes.");
}

} // namespace
} // namespace orvane
