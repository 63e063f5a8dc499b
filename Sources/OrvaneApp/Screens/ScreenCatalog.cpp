/*
 * Keeps the table of renders and turns one of its rows into a picture. A row pairs a screen name
 * and a state name with a size and a builder; layOutScreen runs the builder, shows the widget
 * without putting it on the display and turns the event loop until its loads and layouts have
 * settled, and renderScreen paints the result into an image. renderFileName gives that picture its
 * name from the same row. The work belongs on the GUI thread of a running Qt application, since it
 * makes widgets and processes events, and it blocks until the screen is ready.
 */
#include "OrvaneApp/Screens/ScreenCatalog.hpp"

#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Screens/ActivityScreens.hpp"
#include "OrvaneApp/Screens/ApplicationsScreens.hpp"
#include "OrvaneApp/Screens/ArchiveScreens.hpp"
#include "OrvaneApp/Screens/BatteryScreens.hpp"
#include "OrvaneApp/Screens/ChartGallery.hpp"
#include "OrvaneApp/Screens/CleanupRowScreens.hpp"
#include "OrvaneApp/Screens/CleanupScreens.hpp"
#include "OrvaneApp/Screens/ComponentGallery.hpp"
#include "OrvaneApp/Screens/DiskScreens.hpp"
#include "OrvaneApp/Screens/HealthScreens.hpp"
#include "OrvaneApp/Screens/HomeScreens.hpp"
#include "OrvaneApp/Screens/OnboardingScreens.hpp"
#include "OrvaneApp/Screens/ProcessScreens.hpp"
#include "OrvaneApp/Screens/QuarantineScreens.hpp"
#include "OrvaneApp/Screens/SettingsScreens.hpp"
#include "OrvaneApp/Screens/ShellScreens.hpp"
#include "OrvaneApp/Screens/WindowScreens.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>
#include <cmath>

namespace orvane::screens {

namespace {

// Stands for the measured size of the smallest window's content.
constexpr QSize smallestWindow{};

} // namespace

// The list is made on the first call and kept until the program ends, so callers may hold the
// reference and pointers to its rows. A row carries a builder, not a widget: a screen comes to
// life when layOutScreen calls it.
const std::vector<ScreenRender>& screenRenders() {
    // The first two strings identify a row and must be unique as a pair, since the file name takes
    // nothing else from the row. Two rows may share a builder: "cleanup" with "recommended" and
    // with "everything" both use buildCleanupRecommended, and the second adds showEverything as a
    // step after showing. Rows that stop at the builder take the struct's defaults for the
    // remaining fields.
    static const std::vector<ScreenRender> renders{
        {QStringLiteral("gallery"),
         QStringLiteral("components"),
         componentGallerySize,
         buildComponentGallery,
         {1, 2},
         true},
        {QStringLiteral("gallery"),
         QStringLiteral("charts"),
         chartGallerySize,
         buildChartGallery,
         {1},
         true},
        {QStringLiteral("window"),
         QStringLiteral("quiet"),
         windowSize,
         buildWindowQuiet,
         {1},
         true},
        {QStringLiteral("window"),
         QStringLiteral("badges"),
         windowSize,
         buildWindowBadges,
         {1},
         true},
        {QStringLiteral("window"),
         QStringLiteral("no-battery"),
         windowSize,
         buildWindowNoBattery,
         {1},
         true},
        {QStringLiteral("menubar"),
         QStringLiteral("panel"),
         panelSize,
         buildMenuBarPanel,
         {1, 2},
         true},
        {QStringLiteral("apps"),
         QStringLiteral("installed"),
         applicationsSize,
         buildApplicationsInstalled,
         {1},
         true},
        {QStringLiteral("apps"),
         QStringLiteral("left-behind"),
         applicationsSize,
         buildApplicationsLeftovers,
         {1},
         true},
        {QStringLiteral("apps"),
         QStringLiteral("at-login"),
         applicationsSize,
         buildApplicationsStartup,
         {1},
         true},
        {QStringLiteral("quarantine"), QStringLiteral("empty"), quarantineSize,
         buildQuarantineEmpty},
        {QStringLiteral("quarantine"), QStringLiteral("one-item"), quarantineSize,
         buildQuarantineOneItem},
        {QStringLiteral("quarantine"), QStringLiteral("system-entries"), quarantineSize,
         buildQuarantineSystemEntries},
        {QStringLiteral("quarantine"), QStringLiteral("expired"), quarantineSize,
         buildQuarantineExpired},
        {QStringLiteral("quarantine"), QStringLiteral("purging"), quarantineSize,
         buildQuarantinePurging},
        {QStringLiteral("quarantine"), QStringLiteral("found"), quarantineSize,
         buildQuarantineFound},
        {QStringLiteral("quarantine"),
         QStringLiteral("put-back"),
         {1000, 620},
         buildQuarantinePutBack},
        {QStringLiteral("activity"), QStringLiteral("cpu-hour"), activitySize,
         [] { return buildActivity(ActivityMetric::cpu, design::HistoryRange::hour); }},
        {QStringLiteral("activity"), QStringLiteral("cpu-day"), activitySize,
         [] { return buildActivity(ActivityMetric::cpu, design::HistoryRange::day); }},
        {QStringLiteral("activity"), QStringLiteral("cpu-week"), activitySize,
         [] { return buildActivity(ActivityMetric::cpu, design::HistoryRange::week); }},
        {QStringLiteral("activity"), QStringLiteral("memory-hour"), activitySize,
         [] { return buildActivity(ActivityMetric::memory, design::HistoryRange::hour); }},
        {QStringLiteral("activity"), QStringLiteral("network-hour"), activitySize,
         [] { return buildActivity(ActivityMetric::network, design::HistoryRange::hour); }},
        {QStringLiteral("activity"), QStringLiteral("power-day"), activitySize,
         [] { return buildActivity(ActivityMetric::power, design::HistoryRange::day); }},
        {QStringLiteral("processes"), QStringLiteral("flat"), processTableSize,
         [] { return buildProcessScreen(ProcessScreen::flat); }},
        {QStringLiteral("processes"), QStringLiteral("tree"), processTableSize,
         [] { return buildProcessScreen(ProcessScreen::tree); }},
        {QStringLiteral("processes"), QStringLiteral("menu"), processTableSize,
         [] { return buildProcessScreen(ProcessScreen::menu); }},
        {QStringLiteral("process-sheet"), QStringLiteral("throttle"), processSheetSize,
         [] { return buildProcessScreen(ProcessScreen::throttleSheet); }},
        {QStringLiteral("process-sheet"), QStringLiteral("throttle-no-front"), processSheetSize,
         [] { return buildProcessScreen(ProcessScreen::throttleSheetWithoutFront); }},
        {QStringLiteral("process-sheet"), QStringLiteral("background"), processSheetSize,
         [] { return buildProcessScreen(ProcessScreen::backgroundSheet); }},
        {QStringLiteral("process-sheet"), QStringLiteral("detail"), processSheetSize,
         [] { return buildProcessScreen(ProcessScreen::detailSheet); }},
        {QStringLiteral("limits-card"), QStringLiteral("rules"), limitsCardSize,
         [] { return buildProcessScreen(ProcessScreen::limitsCard); }},
        {QStringLiteral("policy-panel"), QStringLiteral("battery-saver"), policyPanelSize,
         [] { return buildProcessScreen(ProcessScreen::policyPanel); }},
        {QStringLiteral("battery"), QStringLiteral("none"), batterySize, buildBatteryNone},
        {QStringLiteral("battery"), QStringLiteral("limit"), batterySize, buildBatteryWithLimit},
        {QStringLiteral("battery"), QStringLiteral("discharging"), batterySize,
         buildBatteryDischarging},
        {QStringLiteral("charge-card"), QStringLiteral("starting"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::starting); }},
        {QStringLiteral("charge-card"), QStringLiteral("checking"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::checking); }},
        {QStringLiteral("charge-card"), QStringLiteral("conflict"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::conflict); }},
        {QStringLiteral("charge-card"), QStringLiteral("not-installed"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::notInstalled); }},
        {QStringLiteral("charge-card"), QStringLiteral("system-limit"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::systemLimit); }},
        {QStringLiteral("charge-card"), QStringLiteral("unverified"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::unverified); }},
        {QStringLiteral("charge-card"), QStringLiteral("needs-update"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::needsUpdate); }},
        {QStringLiteral("charge-card"), QStringLiteral("not-responding"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::notResponding); }},
        {QStringLiteral("charge-card"), QStringLiteral("running"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::running); }},
        {QStringLiteral("charge-card"), QStringLiteral("applying"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::applying); }},
        {QStringLiteral("charge-card"), QStringLiteral("above-limit"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::aboveLimit); }},
        {QStringLiteral("charge-card"), QStringLiteral("error"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::error); }},
        {QStringLiteral("charge-card"), QStringLiteral("travel"), chargeCardSize,
         [] { return buildChargeCard(ChargeCardState::travel); }},
        {QStringLiteral("proposal-row"), QStringLiteral("collapsed"), proposalRowsSize,
         buildProposalRows},
        {QStringLiteral("proposal-row"), QStringLiteral("expanded"), proposalExpandedSize,
         buildProposalExpanded},
        {QStringLiteral("review-sheet"), QStringLiteral("reviewed"), reviewSheetSize,
         buildReviewSheet},
        {QStringLiteral("blockers-line"), QStringLiteral("blocked"), blockersLineSize,
         buildBlockersLine},
        {QStringLiteral("tools-card"), QStringLiteral("collapsed"), toolsCardSize,
         [] { return buildToolsCard(false); }},
        {QStringLiteral("tools-card"), QStringLiteral("expanded"), toolsCardOpenSize,
         [] { return buildToolsCard(true); }},
        {QStringLiteral("cleanup"), QStringLiteral("not-scanned"), cleanupSize,
         buildCleanupNotScanned},
        {QStringLiteral("cleanup"), QStringLiteral("recommended"), cleanupSize,
         buildCleanupRecommended},
        {QStringLiteral("cleanup"), QStringLiteral("your-call"), cleanupSize, buildCleanupYourCall},
        {QStringLiteral("cleanup"),
         QStringLiteral("everything"),
         cleanupSize,
         buildCleanupRecommended,
         {1},
         true,
         showEverything},
        {QStringLiteral("disk"), QStringLiteral("not-scanned"), diskSize, buildDiskNotScanned},
        {QStringLiteral("disk"), QStringLiteral("scanning"), diskSize, buildDiskScanning},
        {QStringLiteral("disk"), QStringLiteral("browser"), diskSize, buildDiskBrowser},
        {QStringLiteral("category-sheet"), QStringLiteral("caches"), categorySheetSize,
         buildCategorySheet},
        {QStringLiteral("item-detail"), QStringLiteral("folder"), detailSheetSize,
         buildItemDetailSheet},
        {QStringLiteral("archive-job"), QStringLiteral("running"), archiveJobSize,
         [] { return buildArchiveJob(ArchiveJobState::running); }},
        {QStringLiteral("archive-job"), QStringLiteral("finished"), archiveJobSize,
         [] { return buildArchiveJob(ArchiveJobState::finished); }},
        {QStringLiteral("archive-window"), QStringLiteral("loading"), archiveWindowSize,
         [] { return buildArchiveWindow(ArchiveWindowState::loading); }},
        {QStringLiteral("archive-window"), QStringLiteral("ready"), archiveWindowSize,
         [] { return buildArchiveWindow(ArchiveWindowState::ready); }},
        {QStringLiteral("archive-window"), QStringLiteral("working"), archiveWindowSize,
         [] { return buildArchiveWindow(ArchiveWindowState::working); }},
        {QStringLiteral("archive-window"), QStringLiteral("finished"), archiveWindowSize,
         [] { return buildArchiveWindow(ArchiveWindowState::finished); }},
        {QStringLiteral("archive-window"), QStringLiteral("extracted"), archiveWindowSize,
         [] { return buildArchiveWindow(ArchiveWindowState::extracted); }},
        {QStringLiteral("archive-window"), QStringLiteral("failed"), archiveWindowSize,
         [] { return buildArchiveWindow(ArchiveWindowState::failed); }},
        {QStringLiteral("health"), QStringLiteral("sensors"), healthSize, buildHealthWithSensors},
        {QStringLiteral("health"), QStringLiteral("no-sensors"), healthSize,
         buildHealthWithoutSensors},
        {QStringLiteral("health"), QStringLiteral("no-drive-report"), healthSize,
         buildHealthWithoutDriveReport},
        {QStringLiteral("home"), QStringLiteral("never-scanned"), homeSize, buildHomeNeverScanned},
        {QStringLiteral("home"), QStringLiteral("recommended"), homeSize, buildHomeRecommended},
        {QStringLiteral("home"), QStringLiteral("your-call"), homeSize, buildHomeYourCall},
        {QStringLiteral("home"), QStringLiteral("alerts"), homeSize, buildHomeAlerts},
        {QStringLiteral("strip"), QStringLiteral("archive"), windowSize, buildStripArchive},
        {QStringLiteral("strip"), QStringLiteral("several"), windowSize, buildStripSeveral},
        {QStringLiteral("onboarding"), QStringLiteral("privacy"), onboardingSize,
         [] { return buildOnboarding(OnboardingRender::privacy); }},
        {QStringLiteral("onboarding"), QStringLiteral("ai-local"), onboardingSize,
         [] { return buildOnboarding(OnboardingRender::aiLocal); }},
        {QStringLiteral("onboarding"), QStringLiteral("ai-no-model"), onboardingSize,
         [] { return buildOnboarding(OnboardingRender::aiNoModel); }},
        {QStringLiteral("onboarding"), QStringLiteral("ai-cloud"), onboardingSize,
         [] { return buildOnboarding(OnboardingRender::aiCloud); }},
        {QStringLiteral("onboarding"), QStringLiteral("this-computer"), onboardingSize,
         [] { return buildOnboarding(OnboardingRender::thisComputer); }},
        {QStringLiteral("model-row"), QStringLiteral("absent"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::absent); }},
        {QStringLiteral("model-row"), QStringLiteral("downloading"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::downloading); }},
        {QStringLiteral("model-row"), QStringLiteral("verifying"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::verifying); }},
        {QStringLiteral("model-row"), QStringLiteral("installed"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::installed); }},
        {QStringLiteral("model-row"), QStringLiteral("failed"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::failed); }},
        {QStringLiteral("model-row"), QStringLiteral("removed"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::removed); }},
        {QStringLiteral("model-row"), QStringLiteral("incompatible"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::incompatible); }},
        {QStringLiteral("model-row"), QStringLiteral("no-model"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::noModel); }},
        {QStringLiteral("model-row"), QStringLiteral("no-runtime"), modelRowSize,
         [] { return buildModelRow(ModelRowRender::noRuntime); }},
        {QStringLiteral("settings"), QStringLiteral("fresh"), settingsSize, buildSettingsFresh},
        {QStringLiteral("settings"), QStringLiteral("configured"), settingsSize,
         buildSettingsConfigured},
        {QStringLiteral("uninstall"), QStringLiteral("sheet"), uninstallSize, buildUninstallSheet},
        {QStringLiteral("uninstall"), QStringLiteral("problems"), uninstallReportSize,
         buildUninstallSheetWithProblems},
        {QStringLiteral("quarantine"), QStringLiteral("long-names"), quarantineSize,
         buildQuarantineLongNames},
        {QStringLiteral("disk"), QStringLiteral("long-names"), diskSize, buildDiskBrowserLongNames},
        {QStringLiteral("disk"), QStringLiteral("long-folder"), diskSize, buildDiskLongFolder},
        {QStringLiteral("category-sheet"), QStringLiteral("long-names"), categorySheetSize,
         buildCategorySheetLongNames},
        {QStringLiteral("cleanup"), QStringLiteral("long-names"), cleanupSize,
         buildCleanupLongNames},
        {QStringLiteral("apps"), QStringLiteral("installed-long-names"), applicationsSize,
         buildApplicationsInstalledLongNames},
        {QStringLiteral("apps"), QStringLiteral("left-behind-long-names"), applicationsSize,
         buildApplicationsLeftoversLongNames},
        {QStringLiteral("apps"), QStringLiteral("at-login-long-names"), applicationsSize,
         buildApplicationsStartupLongNames},
        // Every section in the smallest window, with long names where the screen lists names.
        {QStringLiteral("smallest-window"), QStringLiteral("home"), smallestWindow,
         inWindow(buildHomeAlerts, AppSection::home)},
        {QStringLiteral("smallest-window"), QStringLiteral("home-never-scanned"), smallestWindow,
         inWindow(buildHomeNeverScanned, AppSection::home)},
        {QStringLiteral("smallest-window"), QStringLiteral("disk-not-scanned"), smallestWindow,
         inWindow(buildDiskNotScanned, AppSection::disk)},
        {QStringLiteral("smallest-window"), QStringLiteral("disk-scanning"), smallestWindow,
         inWindow(buildDiskScanning, AppSection::disk)},
        {QStringLiteral("smallest-window"), QStringLiteral("disk-long-names"), smallestWindow,
         inWindow(buildDiskBrowserLongNames, AppSection::disk)},
        {QStringLiteral("smallest-window"),
         QStringLiteral("disk-long-folder"),
         smallestWindow,
         inWindow(buildDiskLongFolder, AppSection::disk),
         {1},
         false,
         scrollToFolders},
        {QStringLiteral("smallest-window"), QStringLiteral("cleanup-long-names"), smallestWindow,
         inWindow(buildCleanupLongNames, AppSection::cleanup)},
        {QStringLiteral("smallest-window"), QStringLiteral("cleanup-your-call"), smallestWindow,
         inWindow(buildCleanupYourCall, AppSection::cleanup)},
        {QStringLiteral("smallest-window"),
         QStringLiteral("cleanup-everything"),
         smallestWindow,
         inWindow(buildCleanupRecommended, AppSection::cleanup),
         {1},
         true,
         showEverything},
        // One outcome on each screen: each screen shows its own only.
        {QStringLiteral("smallest-window"), QStringLiteral("cleanup-among-other-outcomes"),
         smallestWindow, inWindow(buildCleanupAmongOtherOutcomes, AppSection::cleanup)},
        {QStringLiteral("smallest-window"), QStringLiteral("disk-among-other-outcomes"),
         smallestWindow, inWindow(buildDiskAmongOtherOutcomes, AppSection::disk)},
        {QStringLiteral("smallest-window"), QStringLiteral("quarantine-found"), smallestWindow,
         inWindow(buildQuarantineFound, AppSection::quarantine)},
        {QStringLiteral("smallest-window"), QStringLiteral("quarantine-long-names"), smallestWindow,
         inWindow(buildQuarantineLongNames, AppSection::quarantine)},
        {QStringLiteral("smallest-window"), QStringLiteral("quarantine-purging"), smallestWindow,
         inWindow(buildQuarantinePurging, AppSection::quarantine)},
        {QStringLiteral("smallest-window"), QStringLiteral("apps-long-names"), smallestWindow,
         inWindow(buildApplicationsInstalledLongNames, AppSection::apps)},
        {QStringLiteral("smallest-window"), QStringLiteral("apps-left-behind-long-names"),
         smallestWindow, inWindow(buildApplicationsLeftoversLongNames, AppSection::apps)},
        {QStringLiteral("smallest-window"), QStringLiteral("apps-at-login-long-names"),
         smallestWindow, inWindow(buildApplicationsStartupLongNames, AppSection::apps)},
        {QStringLiteral("smallest-window"), QStringLiteral("activity"), smallestWindow,
         inWindow([] { return buildActivity(ActivityMetric::cpu, design::HistoryRange::hour); },
                  AppSection::activity)},
        {QStringLiteral("smallest-window"), QStringLiteral("battery"), smallestWindow,
         inWindow(buildBatteryWithLimit, AppSection::battery)},
        {QStringLiteral("smallest-window"), QStringLiteral("health"), smallestWindow,
         inWindow(buildHealthWithSensors, AppSection::health)},
        {QStringLiteral("smallest-window"), QStringLiteral("settings"), smallestWindow,
         inWindow(buildSettingsConfigured, AppSection::settings)},
    };
    return renders;
}

// Both layOutScreen and renderScreen take their size from here, because the widget and the image
// must agree: a larger image would keep a transparent margin, and a smaller one would cut the
// screen off.
QSize renderSize(const ScreenRender& render) {
    // isEmpty is true when either side is zero or less, and a default-made QSize is -1 by -1. That
    // is how the smallest-window rows ask for the measured size, which is looked up at each call
    // and not stored in the row.
    return render.size.isEmpty() ? smallestWindowContentSize() : render.size;
}

QString renderFileName(const ScreenRender& render, design::Appearance appearance, double scale) {
    // Scale 1 leaves the suffix empty, so the plain name has no "@1x"; other scales are written as
    // a whole number.
    const QString scaleSuffix =
        scale == 1 ? QString() : QStringLiteral("@%1x").arg(static_cast<int>(scale));
    // The four values go in with one arg call, which fills the places in a single pass, so a
    // percent sign inside a name is not taken for a place. No dash stands before the last place,
    // because the suffix brings its own "@". Names may contain dashes themselves, so "a-b" with
    // "c" and "a" with "b-c" would meet in one file name.
    return QStringLiteral("%1-%2-%3%4.png")
        .arg(render.screen, render.state,
             appearance == design::Appearance::dark ? QStringLiteral("dark")
                                                    : QStringLiteral("light"),
             scaleSuffix);
}

namespace {

// Lets the loads a screen started on the thread pool finish and their results land, round by
// round, since applying a result may start another load.
void settleBackgroundWork() {
    // Only work on the global pool is waited for; a load run on another pool or on a thread of its
    // own would not hold the render back.
    auto* pool = QThreadPool::globalInstance();
    // The cap ends the loop even when results keep starting new loads. With up to 10 s of waiting
    // in a round, the waits come to 160 s at the most.
    for (int round = 0; round < 16; ++round) {
        // Events go first so that a load still waiting in the queue can reach the pool; otherwise
        // the pool would look idle and the loop would end before the load began.
        QCoreApplication::processEvents();
        // This blocks until the pool is empty or 10,000 ms have passed. The result is not looked
        // at, because a load that is still running shows up in the thread count below and leads to
        // another round.
        pool->waitForDone(10'000);
        // Workers hand their results to this thread as posted events, so the results land here,
        // after the wait. If load A's result starts load B, B is counted as active below, the next
        // round waits for it, and the loop ends once nothing new has begun.
        QCoreApplication::sendPostedEvents();
        // The count is taken after the results are delivered and not right after the wait, when it
        // would be zero even though a result was about to start more work.
        if (pool->activeThreadCount() == 0) {
            break;
        }
    }
    // A load that began and ended between the delivery and the count leaves its result in the
    // queue; this last turn lets it land, along with repaints and layouts asked for in the final
    // round.
    QCoreApplication::processEvents();
}

} // namespace

// Returns the widget laid out and settled but not yet painted; the caller owns it and may measure
// it or paint it.
std::unique_ptr<QWidget> layOutScreen(const ScreenRender& render, design::Appearance appearance) {
    // The builder runs again for each call, so a step taken after showing, such as a scroll,
    // changes this widget tree and not the one of a later render.
    std::unique_ptr<QWidget> screen = render.build();
    // Set before the widget is shown, so that children inheriting their colours have the wanted
    // appearance from their first layout on.
    screen->setPalette(design::paletteFor(appearance));
    // Must come before show: the widget then counts as visible and gets its show and layout
    // events, but no window appears on the display.
    screen->setAttribute(Qt::WA_DontShowOnScreen);
    const QSize size = renderSize(render);
    // The size is given before showing so that the first layout already works with the final
    // width, on which wrapped text and elided names depend.
    screen->resize(size);
    // Showing is what sets layouts and show handlers going. Zero timers started by a builder, such
    // as the one placing the process menu, fire in the event turn that follows.
    screen->show();
    // Layouts, queued rebuilds and the model's background loads settle before painting.
    QCoreApplication::processEvents();
    // A layout can grow a window to the minimum its content asks for, so the wanted size is set a
    // second time once the queued rebuilds are in.
    screen->resize(size);
    // Loads finish before the optional step below, which may need rows or buttons that exist only
    // once the data has landed.
    settleBackgroundWork();
    // Empty for rows that give no such step, and an empty std::function tests false.
    if (render.afterShown) {
        // The step works on the live widget tree, as showEverything and scrollToFolders do for
        // their rows.
        render.afterShown(*screen);
        // The step may itself queue rebuilds or start loads, so the same settling is done again
        // before the layouts are followed upwards.
        settleBackgroundWork();
        // A layout asks its parent's to be done again by a posted event, one level a turn.
        for (int level = 0; level < 32; ++level) {
            // A change five layouts deep needs about five turns to reach the top. 32 is a ceiling
            // for the nesting, and a turn that finds no events returns at once, so the spare ones
            // cost little.
            QCoreApplication::processEvents();
        }
    }
    // A moving sheen or sweep is drawn where it stands at one fixed moment, so that two
    // renders of a state are the same picture.
    for (auto* bar : screen->findChildren<design::ProgressBar*>()) {
        // The clock is fixed last because findChildren sees only the bars that exist now: bars
        // made by a late rebuild or by the step after showing would be missed if this came
        // earlier. The search goes through the whole tree below the screen, not just its direct
        // children.
        bar->setAnimationClock([] { return 0.9; });
    }
    return screen;
}

// Paints one row in one appearance at one scale and hands back a plain image that no longer
// depends on the widget.
QImage renderScreen(const ScreenRender& render, design::Appearance appearance, double scale) {
    // Held to the end of the function, since painting needs the live widget; the screen and what
    // it owns are destroyed on return.
    const std::unique_ptr<QWidget> screen = layOutScreen(render, appearance);
    // Taken from the row and not from the widget, so the picture has the promised size even where
    // the content's minimum kept the widget larger.
    const QSize size = renderSize(render);
    // The image is made in device pixels: 1120 by 900 at scale 2 gives 2240 by 1800. Rounding
    // matters because a product may fall just below a whole number, and a bare cast would then
    // lose a pixel. The premultiplied format is the one QPainter works well with.
    QImage image(static_cast<int>(std::round(size.width() * scale)),
                 static_cast<int>(std::round(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // Must be set before painting: the widget draws in logical units, and the ratio spreads them
    // over the larger image with text and lines drawn at the finer resolution. Without it a scale
    // of 2 would fill just the top left quarter.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, so pixels the screen does not paint, such as those
    // outside rounded corners, would otherwise be noise.
    image.fill(Qt::transparent);
    // Draws the widget with its children straight into the image, which is why no window on the
    // display is needed.
    screen->render(&image);
    // The ratio has done its work once the painting is over. Back at 1, the image counts one unit
    // for each pixel, so a later drawing or comparison does not scale it down.
    image.setDevicePixelRatio(1);
    // PNG stores colours that are not multiplied by alpha, so they are converted back here: a
    // half-transparent white held as 128 with alpha 128 becomes 255 with alpha 128.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace orvane::screens
