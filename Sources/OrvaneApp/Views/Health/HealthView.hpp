#pragma once
// The Health screen: whether the computer is well in one sentence, the internal drive beside
// heat, fans and power, the start-ups and sleep log, the thermal diagnosis, the temperature
// sensors and the hardware strip. It changes nothing on the machine; the temperature history
// is reloaded when the period changes and at most once per 30-second step.

#include "OrvaneApp/Design/ChartSeries.hpp"
#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"

#include <QPointer>
#include <string>
#include <vector>

namespace orvane {

class AppModel;
class DiagnosisCard;
class DriveCard;
class HeatCard;
class MachineStrip;
class PowerLogCard;
class RefreshScheduler;
class SensorsCard;

namespace design {
class PageHeader;
}

class HealthView : public design::Page {
    Q_OBJECT

public:
    explicit HealthView(AppModel& model, QWidget* parent = nullptr);

    design::HistoryRange range() const { return range_; }
    void setRange(design::HistoryRange range);
    // How many history loads have started.
    int loads() const { return loads_; }

    design::PageHeader* header() const { return header_; }
    DriveCard* driveCard() const { return drive_; }
    HeatCard* heatCard() const { return heat_; }
    PowerLogCard* powerLogCard() const { return powerLog_; }
    // Null while not shown.
    DiagnosisCard* diagnosisCard() const;
    SensorsCard* sensorsCard() const;
    MachineStrip* machineStrip() const { return strip_; }

private:
    void refresh();
    void load();

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::HistoryRange range_ = design::HistoryRange::hour;
    std::string identity_;
    int loads_ = 0;
    TaskHandle loading_;

    design::PageHeader* header_;
    DriveCard* drive_;
    HeatCard* heat_;
    PowerLogCard* powerLog_;
    QWidget* diagnosisSlot_;
    QPointer<DiagnosisCard> diagnosis_;
    QWidget* sensorsSlot_;
    QPointer<SensorsCard> sensors_;
    MachineStrip* strip_;
};

} // namespace orvane
