/*
 * Checks the rules that turn system snapshots, alerts, counters and file paths into what the shell
 * displays: backdrop tone, sidebar blocks and badges, disk bar widths, status image text, panel
 * rows and the archive split. The tests build plain values in memory, call a rule and compare its
 * result, mostly through tables of cases whose failure message prints the case name or input.
 * Snapshot tests for the status image and panel start from one shared healthy sample and change
 * just the readings under test. The disk bar colours are checked numerically as well, by blending
 * them over the window's surfaces and measuring contrast.
 */
#include "OrvaneApp/Views/Shell/ArchiveHandOffRules.hpp"
#include "OrvaneApp/Views/Shell/DiskBarRules.hpp"
#include "OrvaneApp/Views/Shell/RootRules.hpp"
#include "OrvaneApp/Views/Shell/ShellColours.hpp"
#include "OrvaneApp/Views/Shell/SidebarRules.hpp"
#include "OrvaneApp/Views/Shell/TrayPanelText.hpp"
#include "OrvaneApp/Views/Shell/TrayText.hpp"
#include "Support/RootVolume.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

// The order of the steps matters: the id is built from kind before kind is moved into the alert,
// and the title then reads alert.kind, since the parameter may no longer hold the text. A kind of
// "kind0" gives the id "kind0-id" and the title "Alert kind0".
SystemAlert alertOf(std::string kind, AlertSeverity severity) {
    SystemAlert alert;
    alert.id = kind + "-id";
    alert.kind = std::move(kind);
    alert.severity = severity;
    alert.title = "Alert " + alert.kind;
    return alert;
}

// Wraps a number as a successful reading with an empty second argument and a fixed date of 0, so
// results do not depend on the clock. NaN and infinity pass through unchanged, which later tests
// use to separate a bad figure from a missing one.
Reading value(double number) {
    return Reading(number, "", Provenance::publicAPI, MetricStatus::ok(), Date(0));
}

// A sampled snapshot with every reading the image and the panel read.
SystemSnapshot sampled() {
    SystemSnapshot snapshot;
    snapshot.cpu.totalPercent = 42.2;
    // The interval must not be zero: the cell test below shows that a zero interval makes
    // menuBarCells return nothing, even for memory.
    snapshot.cpu.intervalSeconds = 2;
    // 8,000 used of 16,000 gives the 50% that the cell, spoken text and panel tests expect, so
    // changing either figure breaks them together.
    snapshot.memory.totalBytes = 16'000;
    snapshot.memory.usedBytes = 8'000;
    snapshot.memory.pressure = MemoryPressureLevel::warning;
    snapshot.network.rxBytesPerSec = 12'400;
    snapshot.network.txBytesPerSec = 1'000;
    snapshot.thermal.cpuTemperature = value(61.4);
    snapshot.thermal.systemPowerWatts = value(7.25);
    snapshot.battery.isPresent = true;
    snapshot.battery.chargePercent = value(100);
    return snapshot;
}

// --- Window root -----------------------------------------------------------------------------

TEST(RootRules, TheWorstAlertTintsTheBackdrop) {
    using enum AlertSeverity;
    // The critical alert is placed both last and first to show that position does not matter. Info
    // alerts alone leave the tone good, the same as having no alerts.
    const struct {
        std::vector<AlertSeverity> severities;
        StateTone tone;
    } cases[] = {
        {{}, StateTone::good},
        {{info, info}, StateTone::good},
        {{warning}, StateTone::warn},
        {{warning, warning, critical}, StateTone::bad},
        {{critical, warning}, StateTone::bad},
        {{info, warning}, StateTone::warn},
    };
    for (const auto& testCase : cases) {
        std::vector<SystemAlert> alerts;
        for (const auto severity : testCase.severities) {
            alerts.push_back(alertOf("kind", severity));
        }
        EXPECT_EQ(stateTone(alerts), testCase.tone) << testCase.severities.size();
    }
}

// --- Sidebar ---------------------------------------------------------------------------------

TEST(SidebarRules, BatteryIsHiddenOnlyWhenAReportSaysThereIsNone) {
    using enum AppSection;
    const std::vector<std::vector<AppSection>> all{
        {home}, {cleanup, disk, apps, quarantine}, {activity, battery, health}, {settings}};
    // Without a report the battery row stays, because its absence has not been established. The
    // comparison covers the grouping and order of the blocks as well as their contents.
    EXPECT_EQ(sidebarBlocks(std::nullopt), all);
    CapabilityReport report;
    report.hardware.hasBattery = true;
    EXPECT_EQ(sidebarBlocks(report), all);
    report.hardware.hasBattery = false;
    const std::vector<std::vector<AppSection>> withoutBattery{
        {home}, {cleanup, disk, apps, quarantine}, {activity, health}, {settings}};
    EXPECT_EQ(sidebarBlocks(report), withoutBattery);
}

TEST(SidebarRules, RowsNameTheirSymbolAndShortcut) {
    // The digit matches the section's place in the full sidebar order checked above: home is
    // first, cleanup second and settings ninth.
    EXPECT_EQ(sidebarHelp(AppSection::home), "Home (Ctrl+1)");
    EXPECT_EQ(sidebarHelp(AppSection::cleanup), "Clean up (Ctrl+2)");
    EXPECT_EQ(sidebarHelp(AppSection::settings), "Settings (Ctrl+9)");
    EXPECT_EQ(sidebarSymbol(AppSection::activity), "waveform.path.ecg");
    EXPECT_EQ(sidebarSymbol(AppSection::battery), "battery.75percent");
}

TEST(SidebarRules, Badges) {
    using Kind = SidebarBadge::Kind;
    // The kinds carry suffixes after a colon, as in "runaway-cpu:1:2".
    const SystemAlert runaway = alertOf("runaway-cpu:1:2", AlertSeverity::warning);
    const SystemAlert growth = alertOf("memory-growth:3", AlertSeverity::critical);
    // An empty badge in the last column means no badge. Home shows nothing when its one active
    // alert is also in activityAlerts, while activity reads its own list and ignores a bare
    // activeAlertCount. For activity the first alert sets the tone, not the worst: a warning
    // followed by a critical still gives warn. On cleanup, work in progress hides the recommended
    // size. Quarantine depends on its item count, so 10 bytes with no items shows nothing, and a
    // negative size reads as 0 B.
    const struct {
        const char* name;
        AppSection section;
        SidebarFigures figures;
        SidebarBadge badge;
    } cases[] = {
        {"no alerts", AppSection::home, {}, {}},
        {"one alert",
         AppSection::home,
         {.activeAlertCount = 1},
         {Kind::dot, BadgeTone::warn, "", false, "1 alert"}},
        {"three alerts",
         AppSection::home,
         {.activeAlertCount = 3},
         {Kind::dot, BadgeTone::warn, "", false, "3 alerts"}},
        {"only activity alerts",
         AppSection::home,
         {.activeAlertCount = 1, .activityAlerts = {runaway}},
         {}},
        {"activity first warns",
         AppSection::activity,
         {.activeAlertCount = 2, .activityAlerts = {runaway, growth}},
         {Kind::dot, BadgeTone::warn, "", false, "2 alerts"}},
        {"activity one",
         AppSection::activity,
         {.activeAlertCount = 1, .activityAlerts = {runaway}},
         {Kind::dot, BadgeTone::warn, "", false, "1 alert"}},
        {"activity critical first",
         AppSection::activity,
         {.activeAlertCount = 1, .activityAlerts = {growth}},
         {Kind::dot, BadgeTone::bad, "", false, "1 alert"}},
        {"no activity alerts", AppSection::activity, {.activeAlertCount = 2}, {}},
        {"scan beats size",
         AppSection::cleanup,
         {.cleanupWorking = true, .recommendedBytes = 5'000'000},
         {Kind::working, BadgeTone::secondary, "", false, "Working"}},
        {"recommended",
         AppSection::cleanup,
         {.recommendedBytes = 5'000'000},
         {Kind::size, BadgeTone::signal, "5.00 MB", true, "5.00 MB recommended"}},
        {"nothing recommended", AppSection::cleanup, {}, {}},
        {"empty quarantine", AppSection::quarantine, {.quarantineBytes = 10}, {}},
        {"quarantine",
         AppSection::quarantine,
         {.quarantineCount = 1, .quarantineBytes = 12'300'000},
         {Kind::size, BadgeTone::secondary, "12.3 MB", false, "1 items, 12.3 MB in quarantine"}},
        {"negative quarantine",
         AppSection::quarantine,
         {.quarantineCount = 2, .quarantineBytes = -5},
         {Kind::size, BadgeTone::secondary, "0 B", false, "2 items, 0 B in quarantine"}},
        {"disk has none", AppSection::disk, {.activeAlertCount = 4, .recommendedBytes = 9}, {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(sidebarBadge(testCase.section, testCase.figures), testCase.badge)
            << testCase.name << ": "
            << sidebarBadge(testCase.section, testCase.figures).accessibleName;
    }
}

TEST(SidebarRules, TheDiskSummaryNeedsARootVolume) {
    SystemSnapshot snapshot;
    EXPECT_EQ(sidebarDiskSummary(snapshot), std::nullopt);
    // A volume mounted elsewhere must not stand in for the root volume, so the summary stays empty
    // until one is added.
    VolumeInfo other;
    other.mountPoint = "/media/usb";
    other.totalBytes = 10;
    snapshot.disk.volumes = {other};
    EXPECT_EQ(sidebarDiskSummary(snapshot), std::nullopt);
    // The root volume is appended second, so this passes only if the summary searches the volumes
    // instead of taking the first.
    snapshot.disk.volumes.push_back(testing::rootVolume());
    const auto summary = sidebarDiskSummary(snapshot);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->name, "Debian");
    EXPECT_EQ(summary->freeBytes, "148 GB");
    EXPECT_EQ(summary->help, "148 GB free of 512 GB");
    // The total stays a raw byte count, while the texts use decimal units: 512,000,000,000 bytes
    // reads as 512 GB.
    EXPECT_EQ(summary->total, 512'000'000'000);
}

// --- Disk bar --------------------------------------------------------------------------------

TEST(DiskBarRules, Segments) {
    constexpr std::int64_t terabyte = 1'000'000'000'000;
    // The expected widths run used, yourCall, recommended, free, and in these cases they add up to
    // the full width. For "candidates", 600 of 1000 is used and 300 of that is candidates, so over
    // 200 points the widths are 60, 40, 20 and 80. A candidate of zero bytes has no segment, and
    // one of a single byte is raised to 2 points, taken from the free part (96 instead of about
    // 100). When 300 recommended exceeds the 100 used, used becomes 0 and free shrinks from 90 to
    // 70. A zero total counts as entirely free.
    const struct {
        const char* name;
        std::int64_t total, free, recommended, yourCall;
        double width;
        DiskBarSegments segments;
    } cases[] = {
        {"no candidates", 1000, 400, 0, 0, 200, {120, std::nullopt, std::nullopt, 80}},
        {"tiny candidates still show", terabyte, terabyte / 2 - 2, 1, 1, 200, {100, 2, 2, 96}},
        {"candidates", 1000, 400, 100, 200, 200, {60, 40, 20, 80}},
        {"zero total", 0, 0, 0, 0, 200, {0, std::nullopt, std::nullopt, 200}},
        {"one byte total", 1, 0, 0, 0, 100, {100, std::nullopt, std::nullopt, 0}},
        {"candidates beyond the used space", 1000, 900, 300, 0, 100, {0, std::nullopt, 30, 70}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(diskBarSegments(testCase.total, testCase.free, testCase.recommended,
                                  testCase.yourCall, testCase.width),
                  testCase.segments)
            << testCase.name;
    }
}

TEST(DiskBarRules, HatchStrokesStartLeftOfTheCanvas) {
    const auto starts = hatchStrokeStarts(200, 5);
    // An assertion rather than an expectation, because the lines below index the first three
    // entries.
    ASSERT_GE(starts.size(), 3u);
    EXPECT_DOUBLE_EQ(starts[0], -5);
    EXPECT_DOUBLE_EQ(starts[1], -0.5);
    EXPECT_DOUBLE_EQ(starts[2], 4);
    EXPECT_LT(starts.back(), 200);
    // One more step would start at or past the right edge, so no stroke is lacking there. With
    // starts 4.5 apart from -5, the 46th lies at -5 + 45 × 4.5 = 197.5.
    EXPECT_GE(starts.back() + hatchSpacing, 200);
    EXPECT_EQ(starts.size(), 46u);
}

// --- Status image and label ------------------------------------------------------------------

TEST(TrayText, Numbers) {
    // Rounding happens before the unit is chosen: 99.5 becomes 100 and loses its unit, while 99.4
    // stays "99%". Halves round away from zero, so 42.5 gives 43 and -2.5 gives -3. Figures that
    // are not finite read as 0 here, unlike in the panel, which shows a dash.
    const struct {
        double figure;
        const char* unit;
        const char* text;
    } cases[] = {
        {42.4, "%", "42%"},
        {42.5, "%", "43%"},
        {99.4, "%", "99%"},
        {99.5, "%", "100"},
        {105, "W", "105"},
        {7, "W", "7W"},
        {-3.2, "%", "-3%"},
        {-2.5, "%", "-3%"},
        {61, "°", "61°"},
        {std::nan(""), "%", "0%"},
        {std::numeric_limits<double>::infinity(), "%", "0%"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(menuBarNumber(testCase.figure, testCase.unit), testCase.text) << testCase.figure;
    }
}

TEST(TrayText, CompactRates) {
    // These texts stay within four characters, and the unit changes once rounding would need more.
    // 999,499 is still "999K", but 999,500 would round to 1000K and becomes "1.0M". The decimal
    // goes at 9,950,000, which reads "10M", and 99,500,000 moves on to "0.1G" instead of 100M.
    // Negative and NaN rates read "0K".
    const struct {
        double rate;
        const char* text;
    } cases[] = {
        {0, "0K"},
        {-10, "0K"},
        {std::nan(""), "0K"},
        {499, "0K"},
        {500, "1K"},
        {12'400, "12K"},
        {999'499, "999K"},
        {999'500, "1.0M"},
        {9'940'000, "9.9M"},
        {9'950'000, "10M"},
        {99'499'999, "99M"},
        {99'500'000, "0.1G"},
        {1'234'000'000, "1.2G"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(compactRate(testCase.rate), testCase.text) << testCase.rate;
    }
}

TEST(TrayText, CellsFollowTheFixedOrder) {
    // Reduces cells to their ids, so the order checks do not depend on texts or symbols.
    const auto ids = [](const std::vector<TrayCell>& cells) {
        std::vector<std::string> found;
        for (const auto& cell : cells) {
            found.push_back(cell.id);
        }
        return found;
    };
    const SystemSnapshot snapshot = sampled();
    // The request's order and repeats are ignored: cpu was asked for last and twice, yet appears
    // first and once.
    EXPECT_EQ(ids(menuBarCells({"battery", "cpu", "cpu"}, snapshot)),
              (std::vector<std::string>{"cpu", "battery"}));
    // "gpu" is requested but yields no cell, so an id without a cell is dropped quietly instead of
    // failing.
    EXPECT_EQ(
        ids(menuBarCells({"network", "gpu", "power", "temperature", "memory", "cpu", "battery"},
                         snapshot)),
        (std::vector<std::string>{"cpu", "memory", "temperature", "power", "network", "battery"}));
    EXPECT_EQ(menuBarCells({"cpu", "memory"}, snapshot),
              (std::vector<TrayCell>{{"cpu", "CPU", "cpu", "42%", "99%"},
                                     {"memory", "Memory", "memorychip", "50%", "99%"}}));

    SystemSnapshot unsampled = snapshot;
    // A zero interval marks a snapshot as not yet sampled. The memory figures are still filled in
    // here, yet their cell is withheld too.
    unsampled.cpu.intervalSeconds = 0;
    EXPECT_TRUE(menuBarCells({"cpu", "memory"}, unsampled).empty());

    SystemSnapshot missing = snapshot;
    // Clearing the optional value models a sensor that gave no reading. Its cell disappears
    // instead of showing a zero, and the remaining cells keep their order.
    missing.thermal.cpuTemperature.value.reset();
    missing.battery.chargePercent.value.reset();
    EXPECT_EQ(ids(menuBarCells({"temperature", "power", "battery", "cpu"}, missing)),
              (std::vector<std::string>{"cpu", "power"}));

    SystemSnapshot noMemory = snapshot;
    // With no total there is no share to compute, so the memory cell stays and reads "0%" instead
    // of dividing by zero.
    noMemory.memory.totalBytes = 0;
    EXPECT_EQ(menuBarCells({"memory"}, noMemory).front().text, "0%");
}

TEST(TrayText, TheBatterySymbolFollowsTheExactCharge) {
    // The symbol is chosen from the unrounded charge and the text from the rounded one, so they
    // can differ at a boundary: 87.6 shows "88%" with battery.75, while exactly 88 gets
    // battery.100. The lower bounds 88, 63, 38 and 13 belong to the fuller symbol.
    const struct {
        double charge;
        const char* symbol;
        const char* text;
    } cases[] = {
        {100, "battery.100", "100"}, {88, "battery.100", "88%"},  {87.6, "battery.75", "88%"},
        {63, "battery.75", "63%"},   {62.9, "battery.50", "63%"}, {38, "battery.50", "38%"},
        {13, "battery.25", "13%"},   {12.9, "battery.0", "13%"},  {0, "battery.0", "0%"},
    };
    for (const auto& testCase : cases) {
        SystemSnapshot snapshot = sampled();
        snapshot.battery.chargePercent = value(testCase.charge);
        const auto cells = menuBarCells({"battery"}, snapshot);
        // Stops the test before cells[0] is read if the battery cell is absent.
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].symbol, testCase.symbol) << testCase.charge;
        EXPECT_EQ(cells[0].text, testCase.text) << testCase.charge;
    }
}

TEST(TrayText, ColumnsHoldTwoCells) {
    const SystemSnapshot snapshot = sampled();
    // Listed in the fixed display order, so taking the first count ids requests exactly the first
    // count cells.
    const std::vector<std::string> all{"cpu",   "memory",  "temperature",
                                       "power", "network", "battery"};
    for (std::size_t count = 0; count <= 6; ++count) {
        const auto cells =
            menuBarCells({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)}, snapshot);
        const auto columns = menuBarColumns(cells);
        // Adding one before halving rounds up: five cells need three columns, and zero cells need
        // none.
        EXPECT_EQ(columns.size(), (count + 1) / 2) << count;
        // An odd cell out must sit alone in the last column, not in an earlier one.
        if (count % 2 == 1) {
            EXPECT_EQ(columns.back().size(), 1u) << count;
        }
    }
    // The style depends on whether there is more than one cell: zero shares the style of one, and
    // six shares that of two.
    EXPECT_EQ(menuBarStyle(0), menuBarStyle(1));
    EXPECT_EQ(menuBarStyle(1), (TrayStyle{12, false, 11, 10, 3, 7}));
    EXPECT_EQ(menuBarStyle(2), (TrayStyle{9.5, true, 9, 7.5, 2.5, 5}));
    EXPECT_EQ(menuBarStyle(6), menuBarStyle(2));
}

TEST(TrayText, SpokenTextNamesTheShownCells) {
    const auto cells = menuBarCells({"cpu", "battery"}, sampled());
    // Battery is spoken without a percent sign because it reuses the cell's text, and
    // menuBarNumber drops the unit at 100.
    EXPECT_EQ(menuBarSpoken(cells), "Kestrin, CPU 42%, Battery 100");
    EXPECT_EQ(menuBarSpoken({}), "Kestrin");
    // Fair is the highest level tested that does not count as hot; serious is where hot begins.
    EXPECT_FALSE(thermalIsHot(ThermalStateLevel::fair));
    EXPECT_TRUE(thermalIsHot(ThermalStateLevel::serious));
    EXPECT_TRUE(thermalIsHot(ThermalStateLevel::critical));
}

TEST(TrayText, FittingKeepsTheLongestPrefixThatFits) {
    const auto cells = menuBarCells({"cpu", "memory", "network", "battery"}, sampled());
    // Ten points per cell.
    const auto width = [](std::span<const TrayCell> prefix) {
        return 10.0 * static_cast<double>(prefix.size());
    };
    // No limit keeps all four cells, as does a limit wider than their 40 points.
    EXPECT_EQ(fittingCells(cells, std::nullopt, width).size(), 4u);
    EXPECT_EQ(fittingCells(cells, 1000, width).size(), 4u);
    EXPECT_EQ(fittingCells(cells, 25, width).size(), 2u);
    // A prefix exactly as wide as the limit still fits: two cells at ten points meet 20. With a
    // limit of 9 not even the first cell fits, and the result is empty.
    EXPECT_EQ(fittingCells(cells, 20, width).size(), 2u);
    EXPECT_TRUE(fittingCells(cells, 9, width).empty());
    // Speaking the fitted cells instead of the requested ones leaves out network and battery,
    // which would not be visible.
    EXPECT_EQ(menuBarSpoken(fittingCells(cells, 20, width)), "Kestrin, CPU 42%, Memory 50%");
}

// `top` laid over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    // Source-over blending per channel: white at alpha 0.25 over black gives 0.25. The result is
    // opaque, so it can serve as the bottom of another call, which is how the surfaces below are
    // stacked.
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The gamma curve must be undone before the channels are weighted, since stored sRGB values are
// not proportional to light. The three weights add up to 1, so black gives 0 and white gives 1.
double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The lighter colour goes on top whichever argument it is, so the order does not matter and the
// ratio is at least 1. The 0.05 terms keep black from dividing by zero; black against white gives
// 1.05 / 0.05 = 21.
double contrast(const QColor& one, const QColor& other) {
    const double a = relativeLuminance(one);
    const double b = relativeLuminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Over the dark window's veil, bare and under a glass card, and over the backdrop's glow
// colours, the used and free parts of a disk bar can be told apart.
TEST(DiskBar, ItsPartsDifferAtLeastThreeToOneInDarkMode) {
    // The veil is flattened onto an opaque dark colour first, because luminance ignores alpha and
    // would be wrong for a translucent colour.
    const QColor veil =
        over(design::Theme::canvasVeil.resolve(design::Appearance::dark), QColor(0x10, 0x12, 0x14));
    const QColor surfaces[] = {
        veil,
        over(design::Theme::glass.resolve(design::Appearance::dark), veil),
        over(design::Theme::glassStrong.resolve(design::Appearance::dark), veil),
        over(design::withOpacity(design::Theme::good.resolve(design::Appearance::dark), 0.25),
             veil),
        over(design::withOpacity(design::Theme::bad.resolve(design::Appearance::dark), 0.25), veil),
    };
    for (const QColor& surface : surfaces) {
        // Both parts are blended over the same surface before being compared, as any translucency
        // in them lets the background shift their contrast.
        const QColor used = over(diskUsedColour.resolve(design::Appearance::dark), surface);
        const QColor free = over(diskFreeColour.resolve(design::Appearance::dark), surface);
        EXPECT_GE(contrast(used, free), 3.0) << surface.name().toStdString();
    }
}

// --- Panel -----------------------------------------------------------------------------------

TEST(TrayPanelText, RowsShowWhatTheSnapshotHas) {
    SystemSnapshot snapshot = sampled();
    // The panel cuts the charge down to 87%, whereas the status image rounds the same 87.6 to 88%.
    snapshot.battery.chargePercent = value(87.6);
    const auto rows = panelMetricRows(snapshot);
    const std::vector<PanelMetricRow> expected{
        {"CPU", "42%", PanelSeries::cpu, std::pair(0.0, 100.0)},
        {"Memory", "50% · warning", PanelSeries::memory, std::pair(0.0, 100.0)},
        {"Network", "↓ 12.4 KB/s ↑ 1.00 KB/s", PanelSeries::download, std::nullopt},
        {"CPU temp", "61 °C", PanelSeries::temperature, std::nullopt},
        {"Power", "7.2 W", PanelSeries::power, std::nullopt},
        {"Battery", "87%", PanelSeries::none, std::nullopt},
    };
    EXPECT_EQ(rows, expected);

    SystemSnapshot bare = sampled();
    // Rows whose reading is missing are left out altogether, leaving CPU, Memory and Network.
    bare.thermal.cpuTemperature.value.reset();
    bare.thermal.systemPowerWatts.value.reset();
    bare.battery.chargePercent.value.reset();
    bare.memory.totalBytes = 0;
    const auto bareRows = panelMetricRows(bare);
    ASSERT_EQ(bareRows.size(), 3u);
    EXPECT_EQ(bareRows[1].value, "0% · warning");

    // A reading that is present but NaN keeps its row and shows a dash, unlike the cleared value
    // above, which removed it. Battery is the last row, so back() finds it.
    bare.battery.chargePercent = value(std::nan(""));
    EXPECT_EQ(panelMetricRows(bare).back().value, "—");
}

TEST(TrayPanelText, FiguresThatAreNotFiniteReadAsADash) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    SystemSnapshot snapshot = sampled();
    snapshot.cpu.totalPercent = nan;
    // The two directions are made bad in different ways, infinite and NaN, and both must turn into
    // a dash inside the one Network row.
    snapshot.network.rxBytesPerSec = inf;
    snapshot.network.txBytesPerSec = nan;
    snapshot.thermal.cpuTemperature = value(nan);
    snapshot.thermal.systemPowerWatts = value(inf);
    snapshot.battery.chargePercent = value(-inf);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"CPU", "—"},           {"Memory", "50% · warning"},
        {"Network", "↓ — ↑ —"}, {"CPU temp", "—"},
        {"Power", "—"},         {"Battery", "—"},
    };
    std::vector<std::pair<std::string, std::string>> shown;
    // Title and value alone are compared, since this test concerns the text and the previous one
    // covers series and ranges.
    for (const auto& row : panelMetricRows(snapshot)) {
        shown.emplace_back(row.title, row.value);
    }
    EXPECT_EQ(shown, expected);
}

TEST(TrayPanelText, TopAppsAndAlerts) {
    std::vector<AppUsage> apps;
    // Input is deliberately unsorted and has more apps than the panel lists. The result is the
    // four highest by CPU, and c and d, tied at 5, keep their input order; a, with 1, comes fifth
    // and is dropped.
    for (const auto& [name, cpu] : std::vector<std::pair<std::string, double>>{
             {"a", 1}, {"b", 9}, {"c", 5}, {"d", 5}, {"e", 0}, {"f", 7}}) {
        AppUsage usage;
        usage.name = name;
        usage.cpuPercent = cpu;
        apps.push_back(usage);
    }
    std::vector<std::string> names;
    for (const auto& app : panelTopApps(apps)) {
        names.push_back(app.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "f", "c", "d"}));
    EXPECT_TRUE(panelTopApps({}).empty());

    std::vector<SystemAlert> alerts;
    // Five alerts of equal severity show that the panel keeps the first two in the order given.
    for (int index = 0; index < 5; ++index) {
        alerts.push_back(alertOf("kind" + std::to_string(index), AlertSeverity::info));
    }
    EXPECT_EQ(panelAlerts(alerts).size(), 2u);
    EXPECT_EQ(panelAlerts(alerts)[1].kind, "kind1");
    EXPECT_TRUE(panelAlerts({}).empty());
    EXPECT_EQ(panelThermalText(ThermalStateLevel::serious), "Thermal: Serious");
}

// --- Archive hand-off ------------------------------------------------------------------------

TEST(ArchiveHandOffRules, ArchivesOpenAndTheRestIsArchivedTogether) {
    // The extension matches in either case, and the paths keep their original spelling and order
    // within their list.
    EXPECT_EQ(archiveHandOff({"/a/one.zrk", "/a/folder", "/a/TWO.ZRK"}),
              (ArchiveHandOff{{"/a/one.zrk", "/a/TWO.ZRK"}, {"/a/folder"}}));
    EXPECT_EQ(archiveHandOff({"/a/one.zrk"}), (ArchiveHandOff{{"/a/one.zrk"}, {}}));
    // The whole path's end decides here, so a file named only ".zrk" is an archive.
    EXPECT_EQ(archiveHandOff({"/a/.zrk", "/a/notes.txt"}),
              (ArchiveHandOff{{"/a/.zrk"}, {"/a/notes.txt"}}));
    // A manual try block lets the message be checked along with the type. If nothing is thrown,
    // FAIL records the failure and leaves the test.
    try {
        archiveHandOff({});
        FAIL() << "an empty list was accepted";
    } catch (const ArchiveHandOffError& error) {
        EXPECT_STREQ(error.what(), "No files were passed to Kestrin.");
    }
}

TEST(ArchiveHandOffRules, OpenedFilesAreArchivesByTheirExtension) {
    EXPECT_TRUE(opensAsArchive("/a/b.zrk"));
    EXPECT_TRUE(opensAsArchive("/a/B.ZrK"));
    // Here the file name's extension decides, and a name that is just a leading dot and letters
    // has none. The hand-off rule above looks at the end of the whole path and accepts the same
    // file, so the two checks are not interchangeable.
    EXPECT_FALSE(opensAsArchive("/a/.zrk"));
    EXPECT_FALSE(opensAsArchive("/a/notes.txt"));
    // The letters without a dot are a plain name, not an extension.
    EXPECT_FALSE(opensAsArchive("/a/zrk"));
}

} // namespace
} // namespace orvane
