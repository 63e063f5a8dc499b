// The Battery and Health screens over the real metrics engine, sampling a machine whose
// power-supply and hardware-monitor trees the test writes.

#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Battery/BatteryView.hpp"
#include "OrvaneApp/Views/Health/HealthView.hpp"
#include "OrvaneApp/Views/Health/HeatCard.hpp"
#include "Support/SimulatedMachineModel.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::SimulatedMachine;
using testing::SimulatedMachineModel;

// Returns null when there is no such child, which the heat card test uses to check that a part is
// absent.
template <typename Widget> Widget* child(QWidget& parent, const char* name) {
    return parent.findChild<Widget*>(QString::fromUtf8(name));
}

// The screen is really shown and its events processed, because isVisible() is true only for
// widgets whose parents are shown too. It refers to the model, so the model has to outlive it.
template <typename Screen> std::unique_ptr<Screen> shown(AppModel& model) {
    auto screen = std::make_unique<Screen>(model);
    screen->resize(1100, 1400);
    screen->show();
    QCoreApplication::processEvents();
    return screen;
}

TEST(MachineScreens, TheBatteryScreenFollowsThePowerSupplyTree) {
    SimulatedMachineModel live;
    live.start();
    auto view = shown<BatteryView>(*live.model);
    EXPECT_EQ(view->header()->subtitleLabel()->text(), "This computer has no battery.");
    EXPECT_TRUE(child<design::NoticeView>(*view, "noBatteryNotice")->isVisible());

    live.machine.setBattery(62, false);
    // The written battery state reaches the view only through new samples, so the machine has to
    // run and the events be delivered before the text is read.
    live.run(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->header()->subtitleLabel()->text().startsWith("62%, on battery"))
        << view->header()->subtitleLabel()->text().toStdString();
    EXPECT_FALSE(child<design::NoticeView>(*view, "noBatteryNotice")->isVisible());

    live.machine.setBattery(80, true);
    live.run(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->header()->subtitleLabel()->text(), "80%, charging.");
}

TEST(MachineScreens, TheHeatCardReadsTheHardwareMonitorTree) {
    // The first two flags set up the machine and the setting; the last three say which parts of
    // the screen must then exist.
    struct Case {
        const char* name;
        bool sensor;
        bool readSensors;
        bool figure, notReadNotice, sensorsCard;
    };
    const Case cases[] = {
        {"a processor sensor", true, true, true, false, true},
        {"no sensors", false, true, false, false, false},
        {"no sensors, and sensors are not read", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMachineModel live(SimulatedMachine::Parts{.temperatureSensor = c.sensor});
        // Set before the start, so that sampling already begins with the chosen setting.
        live.model->mutateSettings(
            [&c](AppSettings& settings) { settings.readUndocumentedSensors = c.readSensors; });
        live.start();
        auto view = shown<HealthView>(*live.model);
        auto* figure = child<design::TokenLabel>(*view->heatCard(), "processorTemperature");
        // Absence is checked as well as presence. With no sensor, the figure is missing in both
        // cases, but the notice appears only when reading sensors is switched off.
        EXPECT_EQ(figure != nullptr, c.figure);
        if (figure != nullptr) {
            EXPECT_EQ(figure->text(), "40 °C");
        }
        EXPECT_EQ(child<QWidget>(*view->heatCard(), "temperaturesNotRead") != nullptr,
                  c.notReadNotice);
        EXPECT_EQ(view->sensorsCard() != nullptr, c.sensorsCard);
    }
}

} // namespace
} // namespace orvane
