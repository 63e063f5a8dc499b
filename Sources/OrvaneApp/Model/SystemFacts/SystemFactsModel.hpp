#pragma once

#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneApp/Model/SystemFacts/HostSystem.hpp"
#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneMetrics/Diagnosis/Diagnosis.hpp"
#include "OrvaneMetrics/Health/PowerEvent.hpp"
#include "OrvaneMetrics/Health/PowerSummary.hpp"
#include "OrvaneMetrics/Health/StartupItem.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class AppClock;
class AuditLog;

// The system-facts area of the application model: what the machine can report, its start-up
// items, power summary and log, the startup drive's health and the latest diagnosis. Owned by
// `AppModel`, which gathers the slow facts and tells the area's outcomes; lives on the GUI
// thread. Screens read the fields and call the operations; only the area writes the fields,
// and `SystemFactsInjection` for tests and renders.
class SystemFactsModel : public QObject {
    Q_OBJECT
    friend class SystemFactsInjection;

    ORVANE_OBSERVED_READONLY(std::optional<CapabilityReport>, capabilities, Capabilities,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<StartupItem>, startupItems, StartupItems, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<PowerSummary>, powerSummary, PowerSummary, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<std::vector<PowerEvent>>, powerEvents, PowerEvents,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, powerEventsLoading, PowerEventsLoading, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<StorageHealthReport>, storageHealth, StorageHealth,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<Diagnosis>, diagnosis, Diagnosis, CompareEqual)

public:
    // How many power events the Health screen loads.
    static constexpr int powerEventLimit = 200;

    // `audit` records start-up item switches; `clock` must outlive the area.
    SystemFactsModel(std::shared_ptr<AuditLog> audit, HostSystem host, std::string home,
                     AppClock& clock);
    ~SystemFactsModel() override;

    // Store what the model gathered, each field notifying only when it changed.
    void publishCapabilities(std::optional<CapabilityReport> capabilities);
    void publishStartupItems(std::vector<StartupItem> startupItems);
    void publishPowerSummary(std::optional<PowerSummary> powerSummary);
    // Stores what the metrics engine answered.
    void publishEngineFacts(std::optional<StorageHealthReport> storageHealth, Diagnosis diagnosis);

    // Switches one of the user's start-up items on or off off the GUI thread (confirmed and
    // audited by the controller), tells how it went, then asks for the slow facts so that the
    // list shows the real state.
    void setStartupItem(const StartupItem& item, bool enabled);
    // Loads the sleep, wake, boot and shutdown log off the GUI thread into `powerEvents` (an
    // empty list when it cannot be read); a call while a load runs returns at once.
    void loadPowerEvents();

Q_SIGNALS:
    // An outcome of a start-up item switch; a problem when it failed.
    void told(const std::string& message);
    void toldProblem(const std::string& message);
    // The slow facts are to be gathered again.
    void slowFactsWanted();

private:
    std::shared_ptr<AuditLog> audit_;
    HostSystem host_;
    std::string home_;
    AppClock& clock_;
};

} // namespace orvane
