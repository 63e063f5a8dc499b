/*
 * Pins the wording, order and thresholds of the text shown by the Health views, with no view or
 * live sensor involved. The small builders below make readings, reports, sensors and power events
 * with only the fields a case needs, and each test passes them to free functions and compares the
 * returned strings, rows or header states. Times are passed in as fixed values, so results do not
 * depend on when the tests run. No state is shared between tests, but inside a test one object is
 * often changed step by step, so the order of those lines matters.
 */
#include "OrvaneApp/Views/Health/DiagnosisText.hpp"
#include "OrvaneApp/Views/Health/HealthText.hpp"
#include "OrvaneApp/Views/Health/HeatText.hpp"
#include "OrvaneApp/Views/Health/MachineStripText.hpp"
#include "OrvaneApp/Views/Health/PowerLogSearch.hpp"
#include "OrvaneApp/Views/Health/PowerLogText.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The normal case: a number with an ok status. The unit text is left empty and the time fixed, as
// the tests compare only finished wording.
Reading value(double number) {
    return Reading(number, "", Provenance::publicAPI, MetricStatus::ok(), Date(0));
}

// Carries a real number together with an unavailable status. That pairing lets a test tell code
// that checks the status from code that only checks whether a number is there.
Reading unusable(double number) {
    return Reading(number, "", Provenance::publicAPI, MetricStatus::unavailable("Not read."),
                   Date(0));
}

// Sets the verdict alone. The drive tests rely on the other figures starting out absent: they
// expect no life meter, no rows and no note from such a report.
StorageHealthReport report(StorageHealthReport::Verdict verdict) {
    StorageHealthReport made;
    made.verdict = verdict;
    return made;
}

// --- Summary sentence ------------------------------------------------------------------------

TEST(HealthStatus, DriveThenHeatThenTheStartUp) {
    using enum ThermalStateLevel;
    // This moment falls at 09:26:40 UTC, so the 23-hour case below starts on the previous calendar
    // day. It still expects "today", which means elapsed time under 24 hours decides, not the
    // date.
    const Date now(1'773'480'400);
    // Hours count backwards from now, so a negative value puts the start-up in the future. The -5
    // case shows that such a clock mismatch still reads as "today" instead of giving a negative
    // age.
    const auto bootedHoursAgo = [now](double hours) {
        PowerSummary summary;
        summary.bootTime = now.addingSeconds(-hours * 3600);
        return summary;
    };
    const auto failing = report(StorageHealthReport::Verdict::failing);
    const std::string fine = "Everything checks out.";
    // The rows fix the precedence: a failing drive wins over critical heat, and heat wins over a
    // drive that does not report. The start-up sentence is only added when neither of the first
    // two applies, so the failing row has none despite its boot time. Days are whole elapsed ones:
    // 30 hours gives 1 day and 50 hours gives 2. A summary without a boot time adds nothing.
    const struct {
        std::optional<StorageHealthReport> drive;
        ThermalStateLevel thermal;
        std::optional<PowerSummary> power;
        std::string expected;
    } cases[] = {
        {failing, critical, bootedHoursAgo(1),
         "The internal drive reports that it is failing. Back up now."},
        {report(StorageHealthReport::Verdict::verified), serious, std::nullopt,
         "The computer is hot enough that the system slows it down to cool."},
        {std::nullopt, fair, std::nullopt, fine},
        {report(StorageHealthReport::Verdict::notSupported), nominal, bootedHoursAgo(1),
         "The internal drive does not report its health; nothing else needs attention. The "
         "computer started today."},
        {report(StorageHealthReport::Verdict::unknown), nominal, std::nullopt,
         "The internal drive does not report its health; nothing else needs attention."},
        {report(StorageHealthReport::Verdict::notSupported), critical, std::nullopt,
         "The computer is hot enough that the system slows it down to cool."},
        {report(StorageHealthReport::Verdict::verified), nominal, std::nullopt, fine},
        {std::nullopt, nominal, PowerSummary{}, fine},
        {std::nullopt, nominal, bootedHoursAgo(23), fine + " The computer started today."},
        {std::nullopt, nominal, bootedHoursAgo(-5), fine + " The computer started today."},
        {std::nullopt, nominal, bootedHoursAgo(30),
         fine + " The computer started 1 day ago and has been running since."},
        {std::nullopt, nominal, bootedHoursAgo(50),
         fine + " The computer started 2 days ago and has been running since."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(healthStatus(c.drive, c.thermal, c.power, now), c.expected);
    }
}

// --- Drive card ------------------------------------------------------------------------------

TEST(DriveCard, HeaderAndLifeByTheReport) {
    using enum StorageHealthReport::Verdict;
    // No report at all gives the default header, which differs from a report whose verdict is
    // unknown: that one says "No report".
    EXPECT_EQ(driveHeader(std::nullopt), (HeaderState{}));
    EXPECT_EQ(driveHeader(report(verified)), (HeaderState{true, "Verified"}));
    EXPECT_EQ(driveHeader(report(failing)), (HeaderState{false, "Failing"}));
    EXPECT_EQ(driveHeader(report(notSupported)), (HeaderState{std::nullopt, "No report", false}));
    EXPECT_EQ(driveHeader(report(unknown)), (HeaderState{std::nullopt, "No report", false}));
    // The expected value for verified above leaves the tick to its default, so the equality would
    // hold whatever that default was. This line states outright that the tick is on.
    EXPECT_TRUE(driveHeader(report(verified)).tick);
    EXPECT_EQ(driveUnreportedLine(report(notSupported)), "This drive does not report its health.");
    EXPECT_EQ(driveUnreportedLine(report(unknown)), "This drive does not report its health.");
    EXPECT_EQ(driveUnreportedLine(report(verified)), std::nullopt);
    EXPECT_EQ(driveUnreportedLine(report(failing)), std::nullopt);
    // The argument has three states. An absent verdict gets the neutral look and must not be
    // treated as false, which gets the warning triangle.
    EXPECT_EQ(
        cardHeaderLook(std::nullopt),
        (CardHeaderLook{"checkmark.circle", HeaderTint::inkTertiary, HeaderTint::inkSecondary}));
    EXPECT_EQ(cardHeaderLook(false),
              (CardHeaderLook{"exclamationmark.triangle", HeaderTint::bad, HeaderTint::bad}));

    auto drive = report(verified);
    // Without a percentage used there is no life meter, even for a verified drive.
    EXPECT_FALSE(driveLife(drive));
    // The tint is chosen from the exact figure while the text is rounded. So 69.9 reads "70%" but
    // stays good, and 89.6 reads "90%" but is still only a warning. The limits themselves, 70 and
    // 90, belong to the worse tint.
    const struct {
        double used;
        MeterTint tint;
        const char* text;
    } lives[] = {{69.9, MeterTint::good, "70%"},
                 {70, MeterTint::warn, "70%"},
                 {89.6, MeterTint::warn, "90%"},
                 {90, MeterTint::bad, "90%"}};
    for (const auto& c : lives) {
        drive.percentageUsed = c.used;
        // The meter's fraction is the unrounded figure over 100, for example 0.699 for 69.9, not
        // the rounded 0.70 of the text.
        EXPECT_EQ(driveLife(drive), (DriveLife{c.text, c.used / 100, c.tint})) << c.used;
    }
}

TEST(DriveCard, RowsOnlyForPresentFigures) {
    auto drive = report(StorageHealthReport::Verdict::verified);
    EXPECT_TRUE(driveRows(drive).empty());
    drive.dataWrittenBytes = 38.2e12;
    drive.availableSparePercent = 100;
    drive.temperatureCelsius = 39.6;
    // Hours are cut, not rounded: 47.9 shows as 47, whereas the temperature of 39.6 above shows as
    // 40.
    drive.powerOnHours = 47.9;
    drive.unsafeShutdowns = 0;
    // Zero is treated differently in these two counts. No unexpected power losses is still worth a
    // row, but zero media errors adds none, so six figures give five rows.
    drive.mediaErrors = 0;
    auto rows = driveRows(drive);
    // Stops the test on a wrong size, since the indexing below would otherwise read past the end.
    ASSERT_EQ(rows.size(), 5U);
    // Only the key is compared, which leaves the wording of the byte amount out of this test.
    EXPECT_EQ(rows[0].key, "Written so far");
    EXPECT_EQ(rows[1], (HealthRow{"Spare blocks", "100%"}));
    EXPECT_EQ(rows[2], (HealthRow{"Temperature", "40 °C"}));
    EXPECT_EQ(rows[3], (HealthRow{"Switched on for", "47 hours in all"}));
    EXPECT_EQ(rows[4], (HealthRow{"Unexpected power losses", "0"}));
    // The switch to days comes at exactly 48 hours, and days are whole: 71 hours is 2.96 days and
    // still reads as 2.
    for (const auto& [hours, text] : {std::pair{48.0, "2 days in all"}, {71.0, "2 days in all"}}) {
        drive.powerOnHours = hours;
        EXPECT_EQ(driveRows(drive)[3].value, text);
    }
    drive.mediaErrors = 3;
    // Once there are errors the row appears, and it goes after the others, so the earlier indexes
    // stay valid.
    EXPECT_EQ(driveRows(drive).back(), (HealthRow{"Read and write errors", "3"}));
}

TEST(DriveCard, TheNoteOnlyWithoutAVerdict) {
    using enum StorageHealthReport::Verdict;
    for (const auto verdict : {verified, failing, notSupported, unknown}) {
        auto drive = report(verdict);
        // A verdict alone never produces a note; there must be note text as well.
        EXPECT_FALSE(driveNote(drive));
        drive.note = "smartctl is not installed.";
        // A verified or failing drive hides the note even though its text is set, because the
        // verdict already answers the question the note would explain.
        EXPECT_EQ(driveNote(drive).has_value(), verdict == notSupported || verdict == unknown);
    }
}

// --- Sensors ---------------------------------------------------------------------------------

SensorReading sensor(const char* key, SensorGroup group, double celsius) {
    SensorReading made;
    made.key = key;
    made.group = group;
    made.celsius = celsius;
    return made;
}

TEST(Sensors, GroupsInTheirOrderWithHottestAndCoolest) {
    // The list opens with the group that must come last, so the result proves a fixed group order,
    // not the order of first appearance. For the processor group the figures are 38.2, 71.4, 55
    // and 60, giving "71 °C" as the hottest and "from 38" as the coolest of 4.
    const std::vector<SensorReading> sensors{
        sensor("a", SensorGroup::other, 40), sensor("b", SensorGroup::cpu, 38.2),
        sensor("c", SensorGroup::cpu, 71.4), sensor("d", SensorGroup::cpu, 55),
        sensor("e", SensorGroup::cpu, 60),   sensor("f", SensorGroup::soc, 50.5),
    };
    const auto groups = sensorSummaries(sensors);
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0],
              (SensorGroupSummary{SensorGroup::cpu, "Processor", "71 °C", "4 sensors, from 38"}));
    EXPECT_EQ(groups[1].name, "Soc");
    // A half is not rounded up here: 50.5 gives 50. The singular "sensor" is checked by the same
    // line.
    EXPECT_EQ(groups[1].detail, "1 sensor, from 50");
    EXPECT_EQ(groups[2].name, "Other");
    EXPECT_EQ(sensorGroupName(SensorGroup::gpu), "Graphics");
    EXPECT_EQ(sensorGroupName(SensorGroup::ssd), "Drive");
    EXPECT_EQ(sensorGroupName(SensorGroup::battery), "Battery");
}

TEST(Sensors, AllSensorsHottestFirstTiesInOrder) {
    // Sensors a and c tie at 50 and must stay in input order, so the sort has to be stable. Equal
    // readings would otherwise be free to swap places in the list.
    const std::vector<SensorReading> sensors{
        sensor("a", SensorGroup::cpu, 50), sensor("b", SensorGroup::cpu, 60),
        sensor("c", SensorGroup::gpu, 50), sensor("d", SensorGroup::ssd, 70)};
    std::vector<std::string> keys;
    for (const auto& reading : sensorsHottestFirst(sensors)) {
        keys.push_back(reading.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"d", "b", "a", "c"}));
    // The count is used only while the flag is false; with it true the same 23 leaves no trace in
    // the text.
    EXPECT_EQ(sensorsToggleText(false, 23), "All 23");
    EXPECT_EQ(sensorsToggleText(true, 23), "Summary");
}

TEST(HealthHistory, TheIdentityChangesWithTheRangeAndEachThirtySeconds) {
    // The second part is the number of whole 30-second steps: 59.9 / 30 gives 1 and 60 / 30 gives
    // 2. The range is part of the identity too, so two ranges at the same moment differ.
    EXPECT_EQ(historyIdentity("1 h", Date(59.9)), "1 h|1");
    EXPECT_EQ(historyIdentity("1 h", Date(60)), "1 h|2");
    EXPECT_EQ(historyIdentity("24 h", Date(60)), "24 h|2");
}

// --- Heat card -------------------------------------------------------------------------------

TEST(HeatCard, HeaderByTheThermalState) {
    using enum ThermalStateLevel;
    // Fair still counts as good and only changes the wording; the header turns bad from serious
    // upwards.
    EXPECT_EQ(heatHeader(nominal), (HeaderState{true, "Not slowing down"}));
    EXPECT_EQ(heatHeader(fair), (HeaderState{true, "Warm"}));
    EXPECT_EQ(heatHeader(serious), (HeaderState{false, "Slowing down"}));
    EXPECT_EQ(heatHeader(critical), (HeaderState{false, "Slowing down"}));
}

TEST(HeatCard, ProcessorFigureNeedsAUsableReadingThePeakOnlyANumber) {
    ThermalSnapshot thermal = ThermalSnapshot::empty();
    // The 70 is present but must not be shown, because the status says the reading cannot be used.
    thermal.cpuTemperature = unusable(70);
    EXPECT_FALSE(processorTemperatureText(thermal));
    thermal.cpuTemperature = value(58.4);
    EXPECT_EQ(processorTemperatureText(thermal), "58 °C");
    EXPECT_EQ(processorCaption(thermal), "processor now");
    // The peak follows a looser rule than the current figure: its number is shown despite the
    // unavailable status.
    thermal.cpuPeakTemperature = unusable(71.4);
    EXPECT_EQ(processorCaption(thermal), "processor now, its hottest core 71 °C");
}

TEST(HeatCard, FanAndPowerRows) {
    ThermalSnapshot thermal = ThermalSnapshot::empty();
    // All three readings hold numbers but are unusable, so the loop below expects the fan row
    // alone. Checking for a number only would add three more rows.
    thermal.systemPowerWatts = unusable(4);
    thermal.ssdTemperature = unusable(40);
    thermal.batteryTemperature = unusable(30);
    // With no fans listed, the status supplies the text. The bare "No fan" message is replaced by
    // a fuller sentence, other unavailable messages pass through unchanged, and an ok status falls
    // back to "Not reported".
    const struct {
        MetricStatus status;
        const char* value;
    } none[] = {
        {MetricStatus::unsupported("No fan"), "No fan reading is exposed"},
        {MetricStatus::unavailable("No fan"), "No fan reading is exposed"},
        {MetricStatus::unavailable("The fan controller is busy."), "The fan controller is busy."},
        {MetricStatus::ok(), "Not reported"},
    };
    for (const auto& c : none) {
        thermal.fanStatus = c.status;
        EXPECT_EQ(heatRows(thermal), (std::vector<HealthRow>{{"Fan", c.value}}));
    }
    // A lone fan gets no number, whatever its index, here 3. Its speed is cut to whole turns, so
    // 1799.6 shows as 1799.
    thermal.fans = {{3, 1799.6, std::nullopt, std::nullopt}};
    EXPECT_EQ(heatRows(thermal), (std::vector<HealthRow>{{"Fan", "1799 rpm"}}));
    // With several fans the label is the index plus one, and rows keep the order of the list, so
    // index 1 comes first as "Fan 2".
    thermal.fans = {{1, 2400, std::nullopt, std::nullopt}, {0, 2100, std::nullopt, std::nullopt}};
    thermal.systemPowerWatts = value(12.345);
    thermal.ssdTemperature = value(39.6);
    thermal.batteryTemperature = value(31.2);
    EXPECT_EQ(heatRows(thermal), (std::vector<HealthRow>{{"Fan 2", "2400 rpm"},
                                                         {"Fan 1", "2100 rpm"},
                                                         {"Whole computer draws", "12.3 W"},
                                                         {"Drive", "40 °C"},
                                                         {"Battery", "31 °C"}}));
}

// --- Diagnosis card --------------------------------------------------------------------------

TEST(DiagnosisCard, LikelyFirstEachKindInItsOrder) {
    using enum Hypothesis::Likelihood;
    const auto hypothesis = [](const char* title, Hypothesis::Likelihood likelihood) {
        Hypothesis made;
        made.title = title;
        made.likelihood = likelihood;
        return made;
    };
    std::vector<std::string> titles;
    // Likely titles come first, then possible, then unlikely. The two likely ones, b and d, keep
    // their input order.
    for (const auto& shown :
         hypothesesMostLikelyFirst({hypothesis("a", possible), hypothesis("b", likely),
                                    hypothesis("c", unlikely), hypothesis("d", likely)})) {
        titles.push_back(shown.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(likelihoodText(likely), "likely");
    EXPECT_EQ(likelihoodText(unlikely), "unlikely");
    EXPECT_TRUE(isAccented(likely));
    EXPECT_FALSE(isAccented(possible));
}

// --- Start-ups and sleep ---------------------------------------------------------------------

PowerEvent powerEvent(double time, PowerEvent::Kind kind, const char* reason) {
    PowerEvent made;
    made.time = Date(time);
    made.kind = kind;
    made.reason = reason;
    return made;
}

TEST(PowerLog, SummaryCounts) {
    // An unknown count must stay distinct from a count of zero, so absence gets its own text.
    EXPECT_EQ(countText(std::nullopt), "Not reported");
    EXPECT_EQ(countText(0), "0 times");
    EXPECT_EQ(countText(1), "1 time");
    EXPECT_EQ(countText(2), "2 times");

    PowerSummary summary;
    summary.sleepCountSinceBoot = 1;
    // The current time and the UTC zone are both given, so the wording cannot vary with the zone
    // of the machine running the tests.
    const ChangeText::Calendar calendar{Date(1'773'480'400), QTimeZone::utc()};
    auto columns = powerSummaryColumns(summary, calendar);
    // Missing counts keep their rows and read "Not reported", but a missing boot time drops its
    // row altogether.
    EXPECT_EQ(columns.left, (std::vector<HealthRow>{{"Slept since", "1 time"}}));
    EXPECT_EQ(columns.right, (std::vector<HealthRow>{{"Woken by you", "Not reported"},
                                                     {"Woken in the background", "Not reported"}}));
    summary.bootTime = Date(1'773'480'400 - 3600);
    columns = powerSummaryColumns(summary, calendar);
    ASSERT_EQ(columns.left.size(), 2U);
    // The start-up row goes in above the sleep count, and its formatted time is left unchecked.
    EXPECT_EQ(columns.left[0].key, "Last start-up");
}

TEST(PowerLog, LabelsTintsAndCharge) {
    using enum PowerEvent::Kind;
    const struct {
        PowerEvent::Kind kind;
        const char* label;
        bool warning;
    } kinds[] = {{sleep, "Slept", false},
                 {wake, "Woke", false},
                 {darkWake, "Woke in background", false},
                 {boot, "Started", false},
                 {shutdown, "Shut down", true},
                 {restart, "Restarted", true}};
    for (const auto& c : kinds) {
        EXPECT_EQ(powerEventLabel(c.kind), c.label);
        EXPECT_EQ(isWarning(c.kind), c.warning) << c.label;
    }
    auto event = powerEvent(0, sleep, "");
    EXPECT_FALSE(powerEventCharge(event));
    // Zero is a real charge level. The check has to be for a present value, not for a nonzero one.
    event.chargePercent = 0;
    EXPECT_EQ(powerEventCharge(event), "0%");
}

TEST(PowerLog, SearchTheKindNameAndTheReasonNewestFirst) {
    using enum PowerEvent::Kind;
    // The reasons are chosen to clash with the labels: the boot event mentions "Woken" and the
    // shutdown event "Slept". A match can then be traced to the kind name, the label or the
    // reason. Times 1 to 5 also serve as identifiers.
    const std::vector<PowerEvent> events{
        powerEvent(1, sleep, "Lid closed"),
        powerEvent(2, wake, "Lid opened"),
        powerEvent(3, darkWake, "Timer"),
        powerEvent(4, boot, "Woken by the power button"),
        powerEvent(5, shutdown, "Slept through the update"),
    };
    const auto times = [&](const char* query) {
        std::vector<double> kept;
        for (const auto& event : shownPowerEvents(events, QString::fromUtf8(query))) {
            kept.push_back(event.time.secondsSince1970);
        }
        return kept;
    };
    // An empty query keeps every event, and the oldest-first input comes back newest first.
    EXPECT_EQ(times(""), (std::vector<double>{5, 4, 3, 2, 1}));
    // Matches the kind names wake and darkWake, ignoring case. Their labels say "Woke", so the
    // labels could not have produced this result.
    EXPECT_EQ(times("wake"), (std::vector<double>{3, 2}));
    EXPECT_EQ(times("WOKEN"), (std::vector<double>{4}));
    // Event 1 is labelled "Slept" yet is not found, as labels are not searched; only the reason of
    // event 5 matches.
    EXPECT_EQ(times("Slept"), (std::vector<double>{5}));
    EXPECT_EQ(times("lid opened"), (std::vector<double>{2}));
    // Words are not alternatives. If either word were enough, this query would return events 3, 2
    // and 1.
    EXPECT_EQ(times("lid timer"), (std::vector<double>{}));
}

// --- Machine strip ---------------------------------------------------------------------------

TEST(MachineStrip, ModelNameFromTheProductName) {
    // The name is split only at a complete pair of brackets, so an unclosed one stays in the name.
    // Empty brackets give an empty detail, which is not the same as none. With no product name the
    // model code takes its place.
    const struct {
        std::optional<std::string> product;
        ModelName expected;
    } cases[] = {
        {"MacBook Pro (14-inch, 2023)", {"MacBook Pro", "14-inch, 2023"}},
        {"ThinkPad X1 Carbon Gen 11", {"ThinkPad X1 Carbon Gen 11", std::nullopt}},
        {"Laptop (early", {"Laptop (early", std::nullopt}},
        {"Laptop ()", {"Laptop", ""}},
        {std::nullopt, {"21HMCTO1WW", std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modelName(c.product, "21HMCTO1WW"), c.expected);
    }
}

TEST(MachineStrip, Cells) {
    HardwareInfo hardware;
    hardware.model = "21HMCTO1WW";
    hardware.chip = "Intel Core i7-1365U";
    hardware.logicalCores = 10;
    hardware.performanceCores = 6;
    hardware.efficiencyCores = 4;
    // This is 7.5 × 1024³ bytes and shows as 8, so the amount is rounded, not cut. The second
    // amount below, 16 × 1024³, shows as 16, where decimal units would give 17.
    hardware.memoryBytes = 8'053'063'680;
    hardware.osVersion = "Debian GNU/Linux 12 (bookworm)";
    hardware.osBuild = "6.1.0-18-amd64";
    auto cells = machineCells(hardware, std::string("ThinkPad X1"));
    // The model code moves to the detail when a product name is known; without one, as checked
    // further down, it becomes the main text and the detail is empty.
    EXPECT_EQ(cells[0], (MachineCell{"Model", "ThinkPad X1", "21HMCTO1WW"}));
    EXPECT_EQ(cells[1], (MachineCell{"Processor", "Intel Core i7-1365U",
                                     "10 cores: 6 performance, 4 efficiency"}));
    EXPECT_EQ(cells[2], (MachineCell{"Memory", "8 GB", std::nullopt}));
    EXPECT_EQ(cells[3],
              (MachineCell{"System", "Debian GNU/Linux 12 (bookworm)", "Kernel 6.1.0-18-amd64"}));

    hardware.logicalCores = 1;
    // The performance count is still 6, so losing one of the two figures is enough to drop the
    // whole breakdown from the detail.
    hardware.efficiencyCores.reset();
    // This flag is what adds the memory cell's detail; the first set of cells, made without it,
    // has none.
    hardware.isAppleSilicon = true;
    hardware.memoryBytes = 17'179'869'184;
    cells = machineCells(hardware, std::nullopt);
    EXPECT_EQ(cells[0], (MachineCell{"Model", "21HMCTO1WW", std::nullopt}));
    EXPECT_EQ(cells[1].detail, "1 cores");
    EXPECT_EQ(cells[2], (MachineCell{"Memory", "16 GB", "Shared with the graphics"}));
}

} // namespace
} // namespace orvane
