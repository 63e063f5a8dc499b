/*
 * Shows the Health view, or its power log card alone, over an AppModel built from fixture
 * services, and checks what a user would see: texts, badges and which cards are there. Tests put
 * facts, a snapshot or settings into the model and look the parts up by object name, where null
 * means that a part is not drawn. A model change made while the view is shown is followed by
 * settle() before the checks. Where work runs in the background, finishBackgroundWork() comes
 * first and settle() second, so that the result has arrived before the screen is read.
 */
#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TimeSeriesChart.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Views/Health/CardHeader.hpp"
#include "OrvaneApp/Views/Health/DiagnosisCard.hpp"
#include "OrvaneApp/Views/Health/DriveCard.hpp"
#include "OrvaneApp/Views/Health/HealthView.hpp"
#include "OrvaneApp/Views/Health/HeatCard.hpp"
#include "OrvaneApp/Views/Health/MachineStrip.hpp"
#include "OrvaneApp/Views/Health/PowerLogCard.hpp"
#include "OrvaneApp/Views/Health/SensorsCard.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/ShownScreen.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::AppModelFixture;

Reading value(double number) {
    return Reading(number, "", Provenance::publicAPI, MetricStatus::ok(), Date(0));
}

SensorReading sensor(const char* key, SensorGroup group, double celsius) {
    SensorReading made;
    made.key = key;
    made.group = group;
    made.celsius = celsius;
    return made;
}

// Gives null when no descendant has this name and type. The name is decoded as UTF-8, because one
// test looks for a widget named after a text with a degree sign.
template <typename Widget> Widget* child(QWidget& parent, const char* name) {
    return parent.findChild<Widget*>(QString::fromUtf8(name));
}

// What `journalctl -o short-unix` printed for a morning of this machine.
constexpr const char* journalExport =
    "1773400000.000000 host systemd[1]: systemd 252.22-1~deb12u1 running in system mode "
    "(+PAM +AUDIT)\n"
    "1773410000.000000 host systemd-sleep[812]: Entering sleep state 'suspend'...\n"
    "1773413600.000000 host systemd-sleep[812]: System returned from sleep state.\n"
    "1773420000.000000 host systemd-logind[640]: System is rebooting.\n";

// The Health screen over the real model; the journal is the fixture export above, written
// to a file and read back by the tool runner in place of journalctl.
class HealthViews : public ::testing::Test {
protected:
    HealthViews() {
        journal_ = fixture.folder.path() / "power.journal";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test body runs.
        std::ofstream(journal_) << journalExport;
    }

    // Takes the widgets down before the members go: model_ is declared after screen and would be
    // destroyed first, although the widgets were built on it. Background work is finished while
    // journal_ still exists, as the tool function reads it through the captured this.
    void TearDown() override {
        screen.reset();
        testing::finishBackgroundWork();
    }

    // Builds the model on the first call and returns the same one afterwards, so facts injected
    // before show() are in the model that the view gets.
    AppModel& model() {
        if (!model_) {
            auto services = fixture.services();
            // Only the tool's file name is looked at, so its folder does not matter. The arguments
            // are ignored, and the whole export comes back whatever options the model passes. A
            // request for another tool gets no result.
            services.host.tools = [this](const std::filesystem::path& tool,
                                         const std::vector<std::string>&,
                                         double) -> std::optional<Tool::Result> {
                if (tool.filename() != "journalctl") {
                    return std::nullopt;
                }
                std::ifstream file(journal_);
                // The extra parentheses around the first iterator keep this from being parsed as
                // the declaration of a function.
                std::string text((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
                return Tool::Result{.status = 0, .output = text, .timedOut = false};
            };
            model_ = std::make_unique<AppModel>(std::move(services), fixture.clock);
        }
        return *model_;
    }

    // Hands the widget over to screen, so the returned reference must not be used after TearDown()
    // resets it.
    template <typename Screen> Screen& show(std::unique_ptr<Screen> made) {
        return screen.show(std::move(made));
    }

    static void settle() { testing::ShownScreen::settle(); }

    AppModelFixture fixture;
    testing::ShownScreen screen{QSize(1100, 1400)};

private:
    std::filesystem::path journal_;
    std::unique_ptr<AppModel> model_;
};

TEST_F(HealthViews, SummaryAndTheCardsThatAlwaysShow) {
    PowerSummary summary;
    // 50 hours is two days and two hours; the subtitle gives the whole days.
    summary.bootTime = model().clock().now().addingSeconds(-50 * 3600);
    inject(model().systemFacts()).setPowerSummary(summary);
    auto& view = show(std::make_unique<HealthView>(model()));
    EXPECT_EQ(view.header()->titleLabel()->text(), "Health");
    EXPECT_EQ(view.header()->subtitleLabel()->text(),
              "Everything checks out. The computer started 2 days ago and has been running "
              "since.");
    EXPECT_TRUE(view.driveCard()->isVisible());
    EXPECT_NE(child<QWidget>(*view.driveCard(), "readingDrive"), nullptr);
    EXPECT_EQ(view.driveCard()->header()->badge(), nullptr);
    EXPECT_TRUE(view.heatCard()->isVisible());
    EXPECT_TRUE(view.powerLogCard()->isVisible());
    EXPECT_EQ(view.diagnosisCard(), nullptr);
    EXPECT_EQ(view.sensorsCard(), nullptr);

    StorageHealthReport failing;
    failing.verdict = StorageHealthReport::Verdict::failing;
    failing.note = "Not shown for a verdict.";
    inject(model().systemFacts()).setStorageHealth(failing);
    settle();
    EXPECT_EQ(view.header()->subtitleLabel()->text(),
              "The internal drive reports that it is failing. Back up now.");
    EXPECT_EQ(view.driveCard()->header()->badge()->text(), "Failing");
    EXPECT_EQ(child<QWidget>(*view.driveCard(), "driveNote"), nullptr);
}

// The notice that temperatures are not read needs two things, both set up here: no processor
// reading and readUndocumentedSensors switched off.
TEST_F(HealthViews, NoSensorsAndNoFan) {
    auto snapshot = model().live().snapshot();
    snapshot.thermal.cpuTemperature =
        Reading::unavailable("Not read.", "°C", Provenance::publicAPI);
    snapshot.thermal.fanStatus = MetricStatus::unsupported("No fan");
    inject(model().live()).setSnapshot(snapshot);
    auto settings = model().settings();
    settings.readUndocumentedSensors = false;
    model().setSettings(settings);
    auto& view = show(std::make_unique<HealthView>(model()));
    auto& heat = *view.heatCard();
    EXPECT_EQ(heat.header()->badge()->text(), "Not slowing down");
    EXPECT_EQ(child<QWidget>(heat, "processorTemperature"), nullptr);
    ASSERT_NE(child<QWidget>(heat, "temperaturesNotRead"), nullptr);
    // The labels are read by position, name first and text second, so the fan must be the first
    // row. The size assertion ends the test before an index could go out of range.
    auto rows = child<QWidget>(heat, "heatRows")->findChildren<QLabel*>();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), "Fan");
    EXPECT_EQ(rows[1]->text(), "No fan reading is exposed");
    EXPECT_EQ(view.sensorsCard(), nullptr);

    QTest::mouseClick(child<QAbstractButton>(heat, "readThemButton"), Qt::LeftButton);
    EXPECT_EQ(model().section(), AppSection::settings);

    // With the sensors switched on and still no processor figure, the notice goes as well.
    settings.readUndocumentedSensors = true;
    model().setSettings(settings);
    settle();
    EXPECT_EQ(child<QWidget>(heat, "temperaturesNotRead"), nullptr);
}

// The toggle counts sensors across the groups, 2 + 1 = 3, while a group's detail counts its own
// and gives the lowest: of 61 and 58.4 that is 58.4, shown as 58.
TEST_F(HealthViews, SensorsCardSwitchesBetweenGroupsAndEverySensor) {
    auto snapshot = model().live().snapshot();
    snapshot.thermal.cpuTemperature = value(61);
    snapshot.thermal.sensors = {sensor("Core 0", SensorGroup::cpu, 61),
                                sensor("Core 1", SensorGroup::cpu, 58.4),
                                sensor("edge", SensorGroup::gpu, 49)};
    inject(model().live()).setSnapshot(snapshot);
    auto& view = show(std::make_unique<HealthView>(model()));
    auto* card = view.sensorsCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->toggle()->text(), "All 3");
    auto* processor = child<QWidget>(*card, "Processor");
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(child<QLabel>(*processor, "groupDetail")->text(), "2 sensors, from 58");
    QTest::mouseClick(card->toggle(), Qt::LeftButton);
    EXPECT_EQ(card->toggle()->text(), "Summary");
    EXPECT_NE(child<QWidget>(*card, "allSensors"), nullptr);

    auto settings = model().settings();
    // The snapshot still holds three sensors, so the card goes because of the setting alone. The
    // view is asked again afterwards, since card may point to a widget that is gone.
    settings.readUndocumentedSensors = false;
    model().setSettings(settings);
    settle();
    EXPECT_EQ(view.sensorsCard(), nullptr);
}

TEST_F(HealthViews, TheDiagnosisShowsWithHypothesesOrWhileWarm) {
    // Only the first of the three lists is filled, which is not enough to show the card at the
    // starting thermal state. Once the state is fair, the same diagnosis appears.
    inject(model().systemFacts()).setDiagnosis(Diagnosis{{"The processor ran at 80 °C."}, {}, {}});
    auto& view = show(std::make_unique<HealthView>(model()));
    EXPECT_EQ(view.diagnosisCard(), nullptr);
    auto snapshot = model().live().snapshot();
    snapshot.thermal.state = ThermalStateLevel::fair;
    inject(model().live()).setSnapshot(snapshot);
    settle();
    ASSERT_NE(view.diagnosisCard(), nullptr);
    EXPECT_NE(child<QWidget>(*view.diagnosisCard(), "nothingStandsOut"), nullptr);
    EXPECT_NE(child<QWidget>(*view.diagnosisCard(), "The processor ran at 80 °C."), nullptr);
}

// The load counter rises on opening, on a change of period and when the clock has moved on a step,
// but not for a snapshot published again at the same time.
TEST_F(HealthViews, PickingAPeriodReloadsTheHistoryOnceEachTime) {
    auto& view = show(std::make_unique<HealthView>(model()));
    EXPECT_EQ(view.loads(), 1);
    inject(model().live()).setSnapshot(model().live().snapshot());
    settle();
    EXPECT_EQ(view.loads(), 1);
    QTest::mouseClick(view.heatCard()->rangeButton(design::HistoryRange::day), Qt::LeftButton);
    EXPECT_EQ(view.range(), design::HistoryRange::day);
    EXPECT_EQ(view.loads(), 2);
    EXPECT_EQ(view.heatCard()->rangeButton(design::HistoryRange::month), nullptr);
    // A later 30-second step reloads with the next redraw.
    fixture.clock.advance(30);
    // An empty change still publishes the snapshot, which brings the redraw that notices the moved
    // clock.
    inject(model().live()).mutateSnapshot([](SystemSnapshot&) {});
    settle();
    EXPECT_EQ(view.loads(), 3);
}

TEST_F(HealthViews, TheHeatChartShowsTheStoredTemperatures) {
    // No processor history: the graphics series keeps the second colour of the palette.
    const Date now = model().clock().now();
    // Runs from 30 minutes ago to 5 in steps of 5, oldest first, which makes the 6 points expected
    // below.
    for (int minute = 30; minute >= 5; minute -= 5) {
        model().timeSeries()->record({{"temp.gpu", 50.0 + minute, "°C"}, {"temp.ssd", 38, "°C"}},
                                     now.addingSeconds(-60.0 * minute));
    }
    inject(model().live()).mutateSnapshot([](SystemSnapshot& snapshot) {
        snapshot.thermal.cpuTemperature = value(61);
    });
    auto& view = show(std::make_unique<HealthView>(model()));
    testing::finishBackgroundWork();
    settle();

    auto* chart = view.heatCard()->chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->series().size(), 2U);
    EXPECT_EQ(chart->series()[0].name, "Graphics");
    EXPECT_EQ(chart->series()[0].colour, design::Theme::series[1]);
    EXPECT_EQ(chart->series()[0].points.size(), 6U);
    EXPECT_EQ(chart->series()[1].name, "Drive");
    EXPECT_EQ(chart->series()[1].colour, design::Theme::series[2]);
    // The chart spans a full hour, although the stored points cover only 25 minutes of it.
    EXPECT_EQ(chart->timeDomain().length(), 3600);
}

// The click returns while the read is still going on, so the loading flag can be checked before
// the background work is finished.
TEST_F(HealthViews, ThePowerLogIsReadFromTheJournalWhenAsked) {
    auto& card = show(std::make_unique<PowerLogCard>(model()));
    auto* showLog = child<QAbstractButton>(card, "showLogButton");
    ASSERT_NE(showLog, nullptr);
    QTest::mouseClick(showLog, Qt::LeftButton);
    EXPECT_TRUE(model().systemFacts().powerEventsLoading());
    testing::finishBackgroundWork();
    settle();

    ASSERT_NE(card.searchField(), nullptr);
    auto kinds = card.rows()->findChildren<design::ElidedLabel*>(QStringLiteral("kind"));
    QStringList labels;
    for (auto* kind : kinds) {
        labels << kind->text();
    }
    // The journal runs from oldest to newest and the rows the other way: its last line, the
    // reboot, comes first as Restarted, and the boot line comes last as Started.
    EXPECT_EQ(labels, (QStringList{"Restarted", "Woke", "Slept", "Started"}));
    EXPECT_EQ(card.pager()->pages(), 1);

    // Neither Woke nor Slept contains the search word, so the search reaches beyond the label.
    // Both events come from the systemd-sleep lines.
    card.searchField()->setText(QStringLiteral("sleep"));
    settle();
    EXPECT_EQ(card.page(), 0);
    labels.clear();
    for (auto* kind : card.rows()->findChildren<design::ElidedLabel*>(QStringLiteral("kind"))) {
        labels << kind->text();
    }
    EXPECT_EQ(labels, (QStringList{"Woke", "Slept"}));
    // The model publishing the log again keeps the search.
    inject(model().systemFacts()).setPowerEventsLoading(false);
    settle();
    EXPECT_EQ(card.searchField()->text(), "sleep");
}

TEST_F(HealthViews, WhileTheLogIsReadTheCardSaysSo) {
    inject(model().systemFacts()).setPowerEventsLoading(true);
    auto& card = show(std::make_unique<PowerLogCard>(model()));
    EXPECT_NE(child<QWidget>(card, "readingLog"), nullptr);
    EXPECT_EQ(child<QWidget>(card, "showLogButton"), nullptr);
}

// An empty list means that the log was read and held nothing. That differs from having no list
// yet, when the card offers the button to read it.
TEST_F(HealthViews, AnEmptyLogSaysSo) {
    inject(model().systemFacts()).setPowerEvents(std::vector<PowerEvent>{});
    auto& card = show(std::make_unique<PowerLogCard>(model()));
    EXPECT_EQ(child<QLabel>(card, "emptyLog")->text(),
              "The power log has no sleep, wake or restart entries.");
    EXPECT_EQ(card.searchField(), nullptr);
    EXPECT_FALSE(child<QWidget>(card, "powerSummary")->isVisible());
}

// The strip is there from the start and only hidden while there is no report, so the same
// reference serves before and after the report arrives.
TEST_F(HealthViews, TheStripWaitsForTheCapabilityReport) {
    inject(model().systemFacts()).setCapabilities(std::nullopt);
    auto& view = show(std::make_unique<HealthView>(model()));
    auto& strip = *view.machineStrip();
    EXPECT_FALSE(strip.isVisible());
    CapabilityReport report;
    report.hardware.model = "21HMCTO1WW";
    report.hardware.chip = "Intel Core i7-1365U";
    report.hardware.logicalCores = 8;
    // This is 16 × 1024³ bytes. Memory is shown in binary units, hence 16 GB; in decimal units it
    // would be about 17.2.
    report.hardware.memoryBytes = 17'179'869'184;
    report.hardware.osVersion = "Debian GNU/Linux 12 (bookworm)";
    report.hardware.osBuild = "6.1.0-18-amd64";
    inject(model().systemFacts()).setCapabilities(report);
    settle();
    EXPECT_TRUE(strip.isVisible());
    auto* memory = child<QWidget>(strip, "Memory");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(child<QLabel>(*memory, "value")->text(), "16 GB");
}

} // namespace
} // namespace orvane
