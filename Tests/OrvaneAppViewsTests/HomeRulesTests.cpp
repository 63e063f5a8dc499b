/*
 * Checks the plain rules behind the Home screen, with values in and values or text out, and no
 * window or widget. Small builders make alerts, processes, snapshots, totals and batteries, and
 * tables of cases then vary a few things at a time. The rules turn alerts into a short list with
 * actions, cleanup totals into the disk card's figures, sentence and buttons, and a snapshot into
 * the rows of vital signs. Bad input is part of what is checked: numbers that are not finite give
 * a dash or a fallback, and sizes out of range are clamped.
 */
#include "OrvaneApp/Views/Home/DiskHeroText.hpp"
#include "OrvaneApp/Views/Home/HomeRules.hpp"
#include "OrvaneApp/Views/Home/HomeText.hpp"
#include "OrvaneApp/Views/Home/RightNowText.hpp"

#include <QLocale>
#include <QTime>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

// Ordered comparisons with NaN are false, so a plain range test can miss it; the cases below pin
// down what each rule gives for it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

SystemAlert alert(std::string kind, double createdAt, std::string id = "", std::string title = "") {
    SystemAlert made;
    // Has to come before kind is moved from on the next line, or the default id would be built
    // from a moved-from string.
    made.id = id.empty() ? kind + "@" + std::to_string(createdAt) : std::move(id);
    made.kind = std::move(kind);
    made.title = std::move(title);
    made.createdAt = Date(createdAt);
    return made;
}

// The 42 is the second half of the identity and matches the 42 in alert kinds such as
// runaway-cpu:7:42, so that kind names process 7.
ProcessSample process(std::int32_t pid, std::string name, std::optional<std::string> bundlePath,
                      std::string appName) {
    ProcessSample made;
    made.identity = {pid, 42};
    made.name = std::move(name);
    made.bundlePath = std::move(bundlePath);
    made.appName = std::move(appName);
    return made;
}

Reading value(double number, MetricStatus status = MetricStatus::ok()) {
    return Reading(number, "", Provenance::publicAPI, std::move(status), Date(0));
}

// --- Needs attention ---------------------------------------------------------------------------

TEST(HomeAlerts, NewestFirstAndOnlyTheNewestOfEachKind) {
    // The whole kind is compared, with what follows the colon. The two disk-low:/ alerts collapse
    // into the newer one, c at 200, while runaway-cpu:1:42 and runaway-cpu:2:42 concern different
    // processes and both stay. b and d tie at 300.
    const std::vector<SystemAlert> active{
        alert("disk-low:/", 100, "a"),      alert("memory-pressure", 300, "b"),
        alert("disk-low:/", 200, "c"),      alert("runaway-cpu:1:42", 300, "d"),
        alert("runaway-cpu:2:42", 50, "e"),
    };
    std::vector<std::string> ids;
    for (const auto& kept : homeAlerts(active)) {
        ids.push_back(kept.id);
    }
    // Equal times keep the list's order; the older disk alert goes.
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "c", "e"}));
    EXPECT_TRUE(homeAlerts({}).empty());
}

// The limit is three: of 4 alerts one is hidden, of 9 six are, and the label gives that number.
// With three or fewer there is nothing to hide, so there is no toggle even when the list was left
// expanded.
TEST(HomeAlerts, ThreeAreShownUntilTheListIsExpanded) {
    const struct {
        std::size_t alerts;
        bool showAll;
        std::size_t shown;
        std::optional<std::string> toggle;
    } cases[] = {
        {0, false, 0, std::nullopt},  {3, false, 3, std::nullopt}, {3, true, 3, std::nullopt},
        {4, false, 3, "Show 1 more"}, {4, true, 4, "Show fewer"},  {9, false, 3, "Show 6 more"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownAlertCount(c.alerts, c.showAll), c.shown) << c.alerts << c.showAll;
        EXPECT_EQ(alertToggleLabel(c.alerts, c.showAll), c.toggle) << c.alerts << c.showAll;
    }
}

// The key is the text after the first non-empty piece and the one colon behind it. Leading colons
// are skipped, so ::a:b has the piece a and the key b. A further colon belongs to the key, so a::b
// gives :b. When nothing is left, as with runaway-cpu: or :only, there is no key rather than an
// empty one.
TEST(HomeAlerts, TheKeyIsWhatFollowsTheFirstPiece) {
    const struct {
        const char* kind;
        std::optional<std::string> key;
    } cases[] = {
        {"runaway-cpu:812:42", "812:42"},
        {"runaway-cpu:", std::nullopt},
        {"runaway-cpu", std::nullopt},
        {"swap-activity", std::nullopt},
        {"disk-low:/", "/"},
        {":only", std::nullopt},
        {"::a:b", "b"},
        {"a::b", ":b"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alertKey(c.kind), c.key) << c.kind;
    }
}

// Keeps the order of the actions, so comparing the result also checks which one comes first.
std::vector<std::string> labels(const std::vector<AlertAction>& actions) {
    std::vector<std::string> made;
    for (const auto& action : actions) {
        made.push_back(action.label);
    }
    return made;
}

// A runaway-cpu alert gets its name in two steps: its key is looked up among the processes, and
// failing that the name is taken from the front of the title. With no name from either, the limit
// is not offered. A memory-growth alert takes the name straight from its key, so quitting Firefox
// is offered although no such process is listed.
TEST(HomeAlerts, EachKindOffersItsActions) {
    using Labels = std::vector<std::string>;
    // Process 7 has a bundle path and can be quit; process 8 has none and is shown in Activity
    // instead.
    const std::vector<ProcessSample> processes{
        process(7, "code", "/usr/share/applications/code.desktop", "Visual Studio Code"),
        process(8, "ffmpeg", std::nullopt, "ffmpeg"),
    };
    const struct {
        SystemAlert alert;
        Labels labels;
        std::string subject;
    } cases[] = {
        {alert("runaway-cpu:7:42", 1),
         {"Limit to one core", "Quit Visual Studio Code"},
         "Visual Studio Code"},
        {alert("runaway-cpu:8:42", 1), {"Limit to one core", "Show in Activity"}, "ffmpeg"},
        // Gone from the snapshot: the title names it.
        {alert("runaway-cpu:9:42", 1, "", "rustc has been using a lot of CPU"),
         {"Limit to one core", "Show in Activity"},
         "rustc"},
        // Gone, and the title names nothing: a rule under "9:42" would limit nothing.
        {alert("runaway-cpu:9:42", 1, "", "Busy"), {"Show in Activity"}, ""},
        {alert("runaway-cpu:9:42", 1, "", " has been using a lot of CPU"),
         {"Show in Activity"},
         ""},
        {alert("runaway-cpu:", 1), {}, ""},
        {alert("memory-growth:Firefox", 1), {"Quit Firefox", "Show in Activity"}, "Firefox"},
        {alert("memory-growth", 1), {}, ""},
        {alert("disk-low:/", 1), {"Free up space"}, ""},
        {alert("disk-growth", 1), {"Free up space"}, ""},
        {alert("memory-pressure", 1), {"Show what is using it"}, ""},
        {alert("high-power", 1), {"Show what is using it"}, ""},
        {alert("thermal-sustained", 1), {"Show the heat"}, ""},
        {alert("battery-drain", 1), {"Open Battery"}, ""},
        {alert("charge-stuck", 1), {"Open Battery"}, ""},
        {alert("swap-activity", 1), {}, ""},
    };
    for (const auto& c : cases) {
        const auto actions = alertActions(c.alert, processes);
        EXPECT_EQ(labels(actions), c.labels) << c.alert.kind << " " << c.alert.title;
        // A row with an empty subject checks the labels alone. front() is reached only when there
        // is an action.
        if (!actions.empty() && !c.subject.empty()) {
            EXPECT_EQ(actions.front().subject, c.subject) << c.alert.kind;
        }
    }
}

// The name shown is the appName of process 7, not its process name, code. The limit carries a help
// text, as it also holds for future launches; quitting has none.
TEST(HomeAlerts, TheLimitExplainsItselfAndTheQuitNamesTheApplication) {
    const auto actions = alertActions(
        alert("runaway-cpu:7:42", 1),
        {process(7, "code", "/usr/share/applications/code.desktop", "Visual Studio Code")});
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, AlertActionKind::limitToOneCore);
    EXPECT_EQ(actions[0].help, "A standing limit for Visual Studio Code: at most one core, also "
                               "on every future launch. Change it under Activity › Limits.");
    EXPECT_EQ(actions[1].kind, AlertActionKind::quit);
    EXPECT_EQ(actions[1].subject, "Visual Studio Code");
    EXPECT_TRUE(actions[1].help.empty());
}

TEST(HomeAlerts, SeverityGivesSymbolAndTone) {
    EXPECT_EQ(alertSymbol(AlertSeverity::critical), "exclamationmark.octagon");
    EXPECT_EQ(alertSymbol(AlertSeverity::warning), "exclamationmark.triangle");
    EXPECT_EQ(alertSymbol(AlertSeverity::info), "info.circle");
    EXPECT_EQ(alertTone(AlertSeverity::critical), AlertTone::bad);
    EXPECT_EQ(alertTone(AlertSeverity::warning), AlertTone::warn);
    EXPECT_EQ(alertTone(AlertSeverity::info), AlertTone::info);
}

// --- Notices, progress and recent changes --------------------------------------------------

TEST(HomeText, NoticesAndTheScanPanel) {
    EXPECT_EQ(recoveredPoliciesMessage(1), "Kestrin did not shut down cleanly; 1 process limit "
                                           "was put back to normal at launch.");
    EXPECT_EQ(recoveredPoliciesMessage(2), "Kestrin did not shut down cleanly; 2 process limits "
                                           "were put back to normal at launch.");
    ScanProgress progress;
    progress.itemsScanned = 12'345;
    // A negative size must not reach the text, so it is shown as 0 B.
    progress.bytesAllocated = -5;
    EXPECT_EQ(scanProgressDetail(progress), "12,345 items read so far. Scanning only reads; the "
                                            "AI looks at the result when it is done.");
    EXPECT_EQ(scanProgressFigure(progress), "0 B");
}

TEST(HomeText, AnAlertShowsItsTimeOfDay) {
    // This time is 34,000 seconds past midnight UTC, which is 9 h 26 min 40 s. The expected text
    // uses the default locale's short format, so the test does not depend on a 12-hour or 24-hour
    // clock.
    EXPECT_EQ(alertTime(Date(1'773'480'400)),
              QLocale().toString(QTime(9, 26, 40), QLocale::ShortFormat).toStdString());
    EXPECT_EQ(alertTime(Date(nan)), "—");
    EXPECT_EQ(alertTime(Date(infinity)), "—");
}

// The three pieces are joined with bars, and a different key means a reload. The minute is cut to
// a whole number: 119 s is still minute 1, 120 s is minute 2. A time that is not finite counts as
// minute 0, since converting it to an integer would be undefined.
TEST(HomeText, ChangesReloadWithTheResultTheQuarantineAndTheMinute) {
    EXPECT_EQ(changesReloadKey(std::nullopt, 0, Date(119)), "|0|1");
    EXPECT_EQ(changesReloadKey(std::string("Moved 2 items."), 3, Date(120)), "Moved 2 items.|3|2");
    EXPECT_EQ(changesReloadKey(std::nullopt, 0, Date(nan)), "|0|0");
    EXPECT_EQ(changesReloadKey(std::nullopt, 0, Date(-infinity)), "|0|0");
}

TEST(HomeText, ARecentLineAddsItsSizeOnlyWhenKnown) {
    // The zone is fixed to UTC so that the day borders do not depend on the computer.
    // 1,773,446,400 is midnight at the start of the calendar's day and 1,773,360,000 is 24 hours
    // earlier, which gives Today and Yesterday.
    const ChangeText::Calendar calendar{Date(1'773'480'400), QTimeZone::utc()};
    const ChangeText::DayLine today{Date(1'773'446'400), "Moved “Caches” to the Quarantine",
                                    "1.2 GB"};
    EXPECT_EQ(recentLineText(today, calendar),
              (RecentLineText{"Today", "Moved “Caches” to the Quarantine", ", ", "1.2 GB"}));
    const ChangeText::DayLine yesterday{Date(1'773'360'000), "Put back 2 items", ""};
    // Without a size the separator is empty too, so the line does not end in a comma.
    EXPECT_EQ(recentLineText(yesterday, calendar),
              (RecentLineText{"Yesterday", "Put back 2 items", "", ""}));
}

// --- Disk hero -------------------------------------------------------------------------------

SystemSnapshot withRoot(std::uint64_t total, std::uint64_t free, std::uint64_t reserved = 0) {
    SystemSnapshot snapshot;
    // Placed before the root volume and given a total of 1 byte, so picking the first volume
    // instead of the root one would show in the figures.
    VolumeInfo other;
    other.mountPoint = "/media/usb";
    other.totalBytes = 1;
    VolumeInfo root;
    root.mountPoint = "/";
    root.name = "System";
    root.isRoot = true;
    root.totalBytes = total;
    root.availableBytes = free;
    root.reservedBytes = reserved;
    snapshot.disk.volumes = {other, root};
    return snapshot;
}

app::CleanupTotals totals(std::int64_t recommended, std::int64_t yourCall, bool scanned = true,
                          std::int64_t recommendedCount = 1) {
    app::CleanupTotals made;
    made.recommended = recommended;
    made.recommendedCount = recommendedCount;
    made.yourCall = yourCall;
    made.scanned = scanned;
    return made;
}

TEST(DiskHero, FiguresComeFromTheStartUpVolume) {
    EXPECT_FALSE(diskHeroFigures(SystemSnapshot(), totals(0, 0)));
    const auto figures = diskHeroFigures(withRoot(500'000'000'000, 100'000'000'000),
                                         totals(20'000'000'000, 5'000'000'000));
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->volumeName, "System");
    // The space after cleanup is free plus recommended: 100 + 20 = 120 GB. In use is the total
    // less the free, recommended and your-call parts: 500 − 100 − 20 − 5 = 375 GB.
    EXPECT_EQ(figures->after, 120'000'000'000);
    EXPECT_EQ(figures->inUse, 375'000'000'000);
    // The administrator's reserve is not in use.
    EXPECT_EQ(diskHeroFigures(withRoot(500'000'000'000, 100'000'000'000, 25'000'000'000),
                              totals(20'000'000'000, 5'000'000'000))
                  ->inUse,
              350'000'000'000);
    // Candidates beyond the used space leave nothing in use, never less.
    const auto over = diskHeroFigures(withRoot(100, 60), totals(30, 30));
    // 100 − 60 − 30 − 30 is −20, which is raised to 0.
    EXPECT_EQ(over->inUse, 0);
    // A volume beyond the signed range and negative totals stay sane.
    const auto huge = diskHeroFigures(withRoot(std::numeric_limits<std::uint64_t>::max(),
                                               std::numeric_limits<std::uint64_t>::max()),
                                      totals(-4, -1));
    // The unsigned sizes are cut down to the largest signed value and the negative totals raised
    // to 0, so the sum of free and recommended stays at that maximum and does not overflow.
    EXPECT_EQ(huge->total, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(huge->after, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(huge->recommended, 0);
    EXPECT_EQ(huge->inUse, 0);
}

TEST(DiskHero, TheSentenceSaysWhereThingsStand) {
    const HeroStorage idle;
    HeroStorage scanning;
    scanning.scanning = true;
    HeroStorage building = idle;
    building.proposalsLoading = true;
    HeroStorage judging = idle;
    judging.hasProposals = true;
    judging.modelTaskRunning = true;
    judging.modelJudged = 4;
    judging.modelToJudge = 30;
    HeroStorage judgingNothing = judging;
    // With nothing to judge there is no progress to tell, so the card falls through to the totals
    // although the task is running.
    judgingNothing.modelToJudge = 0;
    HeroStorage loadingEmpty = idle;
    loadingEmpty.loading = true;
    // A running scan wins over the totals, even with 5,000 bytes recommended. Work in progress has
    // sentences of its own, and the totals are spoken of only when there is no progress to tell:
    // first what is recommended, then what is the user's call, then that there is nothing.
    const struct {
        HeroStorage storage;
        app::CleanupTotals totals;
        std::string sentence;
        std::string bold;
    } cases[] = {
        {scanning, totals(5'000, 0, false),
         "Looking at what uses the space. This only reads, nothing is changed.", ""},
        {idle, totals(0, 0, false),
         "Kestrin has not looked at this computer yet. A scan only reads; it takes a few minutes.",
         ""},
        {building, totals(0, 0), "Going through what the last scan found…", ""},
        {judging, totals(0, 0), "The AI is going through what was found: 4 of 30 so far.", ""},
        {loadingEmpty, totals(0, 0), "Going through what the last scan found…", ""},
        {idle, totals(2'000'000'000, 0),
         "Deleting what is recommended takes it to 12.0 GB. Nothing you use is lost.", "12.0 GB"},
        {judgingNothing, totals(0, 3'000'000),
         "Nothing is recommended right now. 3.00 MB could go if you decide so, each with what "
         "you would lose.",
         "3.00 MB"},
        {idle, totals(0, 0), "Nothing to clean up right now.", ""},
    };
    for (const auto& c : cases) {
        // The 12 GB passed in is the free space after cleanup. Sizes are written in decimal units
        // with three digits, hence 12.0 GB and 3.00 MB.
        const auto sentence = heroSentence(c.storage, c.totals, 12'000'000'000);
        EXPECT_EQ(sentence.plain(), c.sentence);
        EXPECT_EQ(sentence.bold, c.bold) << c.sentence;
    }
}

// Recommended space comes first, then the user's call, then the first scan. The scan is offered
// only while the second argument is false.
TEST(DiskHero, TheButtonsFollowTheTotals) {
    EXPECT_EQ(heroAction(totals(1, 1), false), HeroAction::review);
    EXPECT_EQ(heroAction(totals(0, 1), false), HeroAction::seeYourCall);
    EXPECT_EQ(heroAction(totals(0, 0, false), false), HeroAction::scan);
    EXPECT_EQ(heroAction(totals(0, 0, false), true), HeroAction::none);
    EXPECT_EQ(heroAction(totals(0, 0, true), false), HeroAction::none);
    EXPECT_EQ(reviewLabel(12'400'000'000), "Review 12.4 GB");
    EXPECT_EQ(reviewNote(1), "1 item. Each can be put back from the Quarantine.");
    EXPECT_EQ(reviewNote(0), "0 items. Each can be put back from the Quarantine.");
    EXPECT_EQ(reviewNote(12), "12 items. Each can be put back from the Quarantine.");
    EXPECT_EQ(scanLinkLabel(totals(0, 0, false), false), std::nullopt)
        << "the trailing button offers the scan";
    // The main button is the review here, so the link offers the first scan. In the check above,
    // that button is the scan itself and the link would repeat it.
    EXPECT_EQ(scanLinkLabel(totals(1, 0, false), false), "Scan this computer");
    EXPECT_EQ(scanLinkLabel(totals(0, 0, true), false), "Scan again");
    EXPECT_EQ(scanLinkLabel(totals(0, 0, true), true), std::nullopt);
    // 86,405 seconds have passed, just over a day, which reads as yesterday.
    EXPECT_EQ(lastScanText(Date(1'000), false, Date(1'000 + 86'400 + 5)), "Scanned yesterday");
    EXPECT_EQ(lastScanText(Date(1'000), true, Date(2'000)), std::nullopt);
    EXPECT_EQ(lastScanText(std::nullopt, false, Date(2'000)), std::nullopt);
}

// The value is taken off now, so a negative one lies in the future. The largest unit that fits is
// used in whole numbers: 15 days are 2 weeks. A single day, week, month or year gets words of its
// own, such as last month for 40 days, while a single second or minute is still counted.
TEST(DiskHero, RelativeDatesReadAsWords) {
    const double now = 1'773'480'400;
    const struct {
        double ago;
        const char* text;
    } cases[] = {
        {0, "now"},
        {0.5, "now"},
        {1, "1 second ago"},
        {42, "42 seconds ago"},
        {60, "1 minute ago"},
        {3 * 3600 + 59, "3 hours ago"},
        {86'400, "yesterday"},
        {3 * 86'400, "3 days ago"},
        {8 * 86'400, "last week"},
        {15 * 86'400, "2 weeks ago"},
        {40 * 86'400, "last month"},
        {400 * 86'400, "last year"},
        {-7200, "in 2 hours"},
        {-86'400, "tomorrow"},
        {nan, "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relativeDate(Date(now - c.ago), Date(now)), c.text) << c.ago;
    }
}

// Parts of 0 are left out, so the two entries become four once both cleanup parts have a size.
// Your call is listed before recommended.
TEST(DiskHero, TheLegendNamesOnlyThePartsPresent) {
    DiskHeroFigures figures;
    figures.inUse = 300'000'000'000;
    figures.free = 100'000'000'000;
    const std::vector<LegendEntry> plain{{LegendSwatch::inUse, "In use", "300 GB"},
                                         {LegendSwatch::free, "Free", "100 GB"}};
    EXPECT_EQ(heroLegend(figures), plain);
    figures.recommended = 2'000'000'000;
    figures.yourCall = 500'000'000;
    const auto all = heroLegend(figures);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1], (LegendEntry{LegendSwatch::yourCall, "Your call", "500 MB"}));
    EXPECT_EQ(all[2], (LegendEntry{LegendSwatch::recommended, "Recommended", "2.00 GB"}));
}

// The card is built again only when what it draws changes: free space that moves by bytes, as
// it does at nearly every snapshot, draws the same card; a change a figure or the bar shows
// does not.
TEST(DiskHero, TheLookChangesOnlyWithWhatTheCardDraws) {
    const auto look = [](std::uint64_t free, std::int64_t recommended, std::int64_t yourCall,
                         std::uint64_t total = 500'000'000'000) {
        // withRoot() supplies a root volume, so the figures exist and can be dereferenced.
        return diskHeroLook(*diskHeroFigures(withRoot(total, free), totals(recommended, yourCall)));
    };
    const auto shown = look(80'000'000'000, 21'000'000'000, 5'000'000'000);
    struct Case {
        const char* change;
        DiskHeroLook look;
        bool same;
    };
    // The base has 80 GB free of 500. At 79.999 GB the text still reads 80.0 GB, and 1 MB is too
    // little to move the bar; 80.1 GB changes the text. At 79.96 GB the text rounds to 80.0 GB
    // again, but 40 MB is enough to move the bar.
    const Case cases[] = {
        {"a few bytes more free", look(80'000'004'096, 21'000'000'000, 5'000'000'000), true},
        {"a megabyte less free", look(79'999'000'000, 21'000'000'000, 5'000'000'000), true},
        {"a recommended item of a few bytes", look(80'000'000'000, 21'000'000'512, 5'000'000'000),
         true},
        {"the free figure's text", look(80'100'000'000, 21'000'000'000, 5'000'000'000), false},
        {"the bar by a step, every text the same",
         look(79'960'000'000, 21'000'000'000, 5'000'000'000), false},
        {"a your-call part gone", look(80'000'000'000, 21'000'000'000, 0), false},
        {"another volume size",
         look(80'000'000'000, 21'000'000'000, 5'000'000'000, 510'000'000'000), false},
    };
    // Makes sure that 79.96 GB leaves the texts alone, so that the row with the same sizes above
    // differs through the bar and nothing else.
    EXPECT_EQ(look(79'960'000'000, 21'000'000'000, 5'000'000'000).amounts, shown.amounts);
    for (const Case& given : cases) {
        EXPECT_EQ(given.look == shown, given.same) << given.change;
    }
}

TEST(DiskHero, TheBracketMarksTheFreeSpaceAfterCleanup) {
    EXPECT_EQ(bracketLabel(62'100'000'000), "62.1 GB after cleanup");
    // 400 × (1000 − 200 − 100) / 1000 = 280, so the bracket covers the last 120 of the 400: the
    // free and the recommended space together.
    EXPECT_DOUBLE_EQ(bracketStart(400, 1000, 200, 100), 280);
    // A total of 0 counts as 1 and never divides by zero; the start stays on the bar.
    EXPECT_DOUBLE_EQ(bracketStart(400, 0, 0, 0), 400);
    // 1 − 5 is negative, and so is 100 − 80 − 80 in the next check; both starts are held at 0.
    EXPECT_DOUBLE_EQ(bracketStart(400, 0, 5, 0), 0);
    EXPECT_DOUBLE_EQ(bracketStart(400, 100, 80, 80), 0);
}

// --- Right now -------------------------------------------------------------------------------

SystemSnapshot vitals() {
    // A calm base from which the tests below change a few fields. 11,200 of 16,000 bytes is the
    // 70% of the memory row, and with no battery there are five rows.
    SystemSnapshot snapshot;
    snapshot.cpu.totalPercent = 45;
    snapshot.cpu.intervalSeconds = 2;
    snapshot.cpu.logicalCores = 8;
    snapshot.memory.totalBytes = 16'000;
    snapshot.memory.usedBytes = 11'200;
    snapshot.memory.pressure = MemoryPressureLevel::normal;
    snapshot.thermal.state = ThermalStateLevel::nominal;
    snapshot.thermal.cpuTemperature = value(58.4);
    snapshot.network.rxBytesPerSec = 1'250'000;
    snapshot.network.txBytesPerSec = 12'000;
    snapshot.battery = BatterySnapshot::noBattery();
    return snapshot;
}

AppUsage app(std::string name, double cpu) {
    AppUsage made;
    made.name = std::move(name);
    made.cpuPercent = cpu;
    return made;
}

// Needed for the text “Held at your limit”; with a default ChargeControlState the same battery
// reads Charging.
ChargeControlState running() {
    return {ChargeControlState::Running{}};
}

std::vector<VitalRow> rowsOf(const SystemSnapshot& snapshot,
                             const std::optional<StorageHealthReport>& health = std::nullopt) {
    return rightNowRows(snapshot, health, ChargeControlState{}, ChargeConfig());
}

TEST(RightNow, FiveRowsWithoutABatteryEachOpeningItsScreen) {
    const auto rows = rowsOf(vitals());
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.label + ":" + row.value + row.unit + ":" + row.detail + ":" +
                        row.accessibleHint());
    }
    // 58.4 is rounded to 58, and 1,250,000 bytes per second become 1.25 MB/s. No health report is
    // passed, so the drive row is still checking.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "CPU:45%:8 cores, calm:Opens Activity",
                         "Memory:70%:Pressure normal:Opens Activity",
                         "Temperature:58°C:Not slowing down:Opens Health",
                         "Network:1.25MB/s:12.0 KB/s up:Opens Activity",
                         "Drive:—:Checking…:Opens Health",
                     }));
    EXPECT_EQ(rows[0].accessibleLabel(), "CPU: 45 %. 8 cores, calm");
    // The processor's line has a fixed scale from 0 to 100, while the temperature has none set.
    EXPECT_EQ(rows[0].domain, (std::pair{0.0, 100.0}));
    EXPECT_EQ(rows[2].domain, std::nullopt);
}

TEST(RightNow, TheProcessorRow) {
    // An interval of 0 gives no figure. An application is named only when both it and the total
    // are high enough: 60 at a total of 45 is, 40 at 45 or 90 at 25 is not. At equal shares the
    // first in the list is named. NaN stays calm because ordered comparisons with it are false,
    // while infinity gives the warning tint although its figure is a dash as well.
    const struct {
        double total;
        double interval;
        std::vector<AppUsage> apps;
        std::string value;
        std::string detail;
        VitalTint tint;
    } cases[] = {
        {45, 0, {}, "—", "8 cores, calm", VitalTint::signal},
        {45, 2, {app("Firefox", 40)}, "45", "8 cores, calm", VitalTint::signal},
        {45,
         2,
         {app("Firefox", 40), app("rustc", 60), app("cc", 60)},
         "45",
         "Mostly rustc",
         VitalTint::signal},
        {25, 2, {app("rustc", 90)}, "25", "8 cores, calm", VitalTint::signal},
        {80, 2, {}, "80", "8 cores, calm", VitalTint::warn},
        {nan, 2, {app("rustc", 90)}, "—", "8 cores, calm", VitalTint::signal},
        {infinity, 2, {}, "—", "8 cores, calm", VitalTint::warn},
    };
    for (const auto& c : cases) {
        auto snapshot = vitals();
        snapshot.cpu.totalPercent = c.total;
        snapshot.cpu.intervalSeconds = c.interval;
        snapshot.apps = c.apps;
        const auto row = rowsOf(snapshot).front();
        EXPECT_EQ(row.value, c.value) << c.total;
        EXPECT_EQ(row.unit, "%");
        EXPECT_EQ(row.detail, c.detail) << c.total;
        EXPECT_EQ(row.tint, c.tint) << c.total;
    }
}

TEST(RightNow, MemoryHeatAndNetwork) {
    auto snapshot = vitals();
    // There is no share to work out from a total of 0, so the row shows 0.
    snapshot.memory.totalBytes = 0;
    snapshot.memory.pressure = MemoryPressureLevel::critical;
    snapshot.thermal.state = ThermalStateLevel::serious;
    snapshot.network.rxBytesPerSec = 512;
    auto rows = rowsOf(snapshot);
    EXPECT_EQ(rows[1].value, "0");
    EXPECT_EQ(rows[1].detail, "Pressure critical");
    EXPECT_EQ(rows[1].tint, VitalTint::warn);
    EXPECT_EQ(rows[2].detail, "Slowing down to cool");
    EXPECT_EQ(rows[2].tint, VitalTint::warn);
    EXPECT_EQ(rows[3].value, "512");
    EXPECT_EQ(rows[3].unit, "B/s");

    // Unreadable sensors, or a reading that is no number, give the state word without a line.
    for (const Reading& temperature :
         {Reading::unavailable("No sensor", "°C", Provenance::publicAPI),
          value(58, MetricStatus::unsupported("No sensor")), value(nan), value(infinity)}) {
        snapshot.thermal.cpuTemperature = temperature;
        snapshot.thermal.state = ThermalStateLevel::fair;
        rows = rowsOf(snapshot);
        EXPECT_EQ(rows[2].label, "Heat");
        EXPECT_EQ(rows[2].value, "Fair");
        EXPECT_EQ(rows[2].unit, "");
        EXPECT_EQ(rows[2].detail, "Warm, not slowing down yet");
        EXPECT_EQ(rows[2].series, VitalSeries::none);
        EXPECT_EQ(rows[2].tint, VitalTint::signal);
    }
    // A stale reading still counts as a temperature, unlike an unsupported one, so the figure
    // comes back.
    snapshot.thermal.cpuTemperature = value(71, MetricStatus::stale());
    EXPECT_EQ(rowsOf(snapshot)[2].value, "71");

    // A download rate that is not finite loses its unit too, so the dash stands alone.
    snapshot.network.rxBytesPerSec = nan;
    snapshot.network.txBytesPerSec = infinity;
    rows = rowsOf(snapshot);
    EXPECT_EQ(rows[3].value, "—");
    EXPECT_EQ(rows[3].unit, "");
    EXPECT_EQ(rows[3].detail, "— up");
}

// Starts from noBattery() and fills in only what is given, so the remaining time stays as it is
// there unless a test sets it.
BatterySnapshot battery(double percent, ChargingState state, bool onPower = false) {
    BatterySnapshot made = BatterySnapshot::noBattery();
    made.isPresent = true;
    made.chargePercent = value(percent);
    made.state = state;
    made.externalPowerConnected = onPower;
    return made;
}

// The battery goes in fourth, after the temperature, and the rows behind it move down by one.
// Being present is not enough: without a usable charge figure the row is left out.
TEST(RightNow, TheBatteryRowShowsOnlyWithACharge) {
    auto snapshot = vitals();
    snapshot.battery = battery(87.6, ChargingState::charging);
    auto rows = rowsOf(snapshot);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].label, "Battery");
    EXPECT_EQ(rows[3].value, "88");
    EXPECT_EQ(rows[3].opens, AppSection::battery);
    snapshot.battery.chargePercent = value(nan);
    EXPECT_EQ(rowsOf(snapshot).size(), 5u);
    snapshot.battery.chargePercent = Reading::unavailable("none", "%", Provenance::publicAPI);
    EXPECT_EQ(rowsOf(snapshot).size(), 5u);
}

TEST(RightNow, TheBatteryDetail) {
    using enum ChargingState;
    const ChargeConfig limit80(80, false, std::nullopt);
    auto draining = [](double minutes) {
        auto made = battery(50, discharging);
        made.timeRemainingMinutes = value(minutes);
        return made;
    };
    // The first five rows vary one condition at a time. Being held at the limit needs a charge
    // close to it (78 is near enough to 80, 77 is not), external power, a running charge control
    // and a limit in the configuration. The remaining time is cut to whole minutes, so 125 is 2h
    // 5m and 59.9 is 0h 59m; 0 and values that are not finite leave it out.
    const struct {
        BatterySnapshot battery;
        ChargeControlState state;
        ChargeConfig config;
        const char* text;
    } cases[] = {
        {battery(78, charging, true), running(), limit80, "Held at your limit"},
        {battery(77, charging, true), running(), limit80, "Charging"},
        {battery(78, charging, false), running(), limit80, "Charging"},
        {battery(78, charging, true), ChargeControlState{}, limit80, "Charging"},
        {battery(78, charging, true), running(), ChargeConfig(), "Charging"},
        {draining(125), ChargeControlState{}, ChargeConfig(), "On battery, 2h 5m left"},
        {draining(59.9), ChargeControlState{}, ChargeConfig(), "On battery, 0h 59m left"},
        {draining(0), ChargeControlState{}, ChargeConfig(), "On battery"},
        {draining(nan), ChargeControlState{}, ChargeConfig(), "On battery"},
        {draining(infinity), ChargeControlState{}, ChargeConfig(), "On battery"},
        {battery(50, discharging), ChargeControlState{}, ChargeConfig(), "On battery"},
        {battery(100, full), ChargeControlState{}, ChargeConfig(), "Full"},
        {battery(60, onACNotCharging), ChargeControlState{}, ChargeConfig(),
         "On power, not charging"},
        {battery(60, unknown), ChargeControlState{}, ChargeConfig(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batteryText(c.battery, c.state, c.config), c.text) << c.text;
    }
}

TEST(RightNow, TheDriveRow) {
    using Verdict = StorageHealthReport::Verdict;
    const auto report = [](Verdict verdict, std::optional<double> used) {
        StorageHealthReport made;
        made.verdict = verdict;
        made.percentageUsed = used;
        return std::optional<StorageHealthReport>(made);
    };
    // The verdict alone decides the value. In the text, the advice for a failing drive comes
    // before its wear of 12%, while an unsupported verdict still shows the wear, 7.6 rounded to
    // 8%. Wear that is not finite counts as not known.
    const struct {
        std::optional<StorageHealthReport> health;
        const char* value;
        const char* text;
    } cases[] = {
        {std::nullopt, "—", "Checking…"},
        {report(Verdict::verified, 3), "OK", "3% of its rated life used"},
        {report(Verdict::verified, std::nullopt), "OK", "Verified"},
        {report(Verdict::failing, 12), "Failing", "Back up now"},
        {report(Verdict::notSupported, 7.6), "—", "8% of its rated life used"},
        {report(Verdict::unknown, std::nullopt), "—", "No health data"},
        {report(Verdict::verified, nan), "OK", "Verified"},
        {report(Verdict::unknown, infinity), "—", "No health data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(driveValue(c.health), c.value) << c.text;
        EXPECT_EQ(driveText(c.health), c.text);
    }
}

TEST(RightNow, IntervalAndSparklines) {
    EXPECT_EQ(sampleIntervalText(2), "Every 2 seconds");
    // Seconds are cut, not rounded, so 2.9 gives 2.
    EXPECT_EQ(sampleIntervalText(2.9), "Every 2 seconds");
    EXPECT_EQ(sampleIntervalText(nan), "Every — seconds");
    // Two points give no line; three are enough.
    EXPECT_TRUE(sparklineTail({1, 2}).empty());
    EXPECT_EQ(sparklineTail({1, 2, 3}), (std::vector<double>{1, 2, 3}));
    std::vector<double> long_(120);
    for (std::size_t index = 0; index < long_.size(); ++index) {
        long_[index] = static_cast<double>(index);
    }
    // Only the last 60 values are kept: of 0 to 119 those from 60 on, still in their order.
    const auto tail = sparklineTail(long_);
    ASSERT_EQ(tail.size(), 60u);
    EXPECT_EQ(tail.front(), 60);
    EXPECT_EQ(tail.back(), 119);
}

} // namespace
} // namespace orvane
