#pragma once

#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneCharge/ChargeConfig.hpp"
#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class AppClock;
class ChargeControlManager;
class UserAuthorization;

// The charge area of the application model: the charge service's state and configuration as
// last seen, and the operations on the service (install, removal, limit, travel mode). Owned
// by `AppModel`, which tells its outcomes, refreshes the slow facts it asks for and remembers
// the limits it writes; lives on the GUI thread. Screens read the fields and call the
// operations; only the area writes the fields, and `ChargeStateInjection` for tests and renders.
class ChargeModel : public QObject {
    Q_OBJECT
    friend class ChargeStateInjection;

    ORVANE_OBSERVED_READONLY(std::optional<ChargeLimitStatus>, chargeLimitStatus, ChargeLimitStatus,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(ChargeControlState, chargeState, ChargeState, CompareEqual)
    ORVANE_OBSERVED_READONLY(ChargeConfig, chargeConfig, ChargeConfig, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<std::int64_t>, chargeApplying, ChargeApplying,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, chargeRestoreFailed, ChargeRestoreFailed, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, uninstalling, Uninstalling, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, chargeBusy, ChargeBusy, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, chargeStarting, ChargeStarting, CompareEqual)

public:
    // The delay after which the removal of the charge service stops counting as under way.
    static constexpr std::chrono::seconds uninstallWindow{120};

    // `rememberedLimit` answers the limit the settings hold (`chargeCeilingPercent`).
    ChargeModel(std::shared_ptr<ChargeControlManager> manager, AppClock& clock,
                std::function<std::int64_t()> rememberedLimit);
    ~ChargeModel() override;

    // A limit between 50 and 99 rounded down to a multiple of 5; anything else is 0 (off).
    static std::int64_t effectiveChargeLimit(std::int64_t limit);

    // Probes the charge service off the GUI thread and hands the state it finds to `then` on
    // the GUI thread while the area exists; touches no field itself.
    void probeChargeState(std::function<void(ChargeControlState)> then);
    // Ends the removal window of the charge service `uninstallWindow` from now: `uninstalling`
    // is then set to false through its setter, unless the area is gone. Each call schedules
    // its own end; the first to come clears the flag.
    void endUninstallWindowLater();
    // Installs and starts the charge service behind the administrator prompt, then sets the
    // remembered limit and follows the service until it runs; returns at once.
    void installChargeControl(bool allowUnverified);
    // Removes the charge service behind the administrator prompt; returns at once.
    void uninstallChargeControl();
    // Writes the limit (outside 50 to 99: off) and the discharge wish, has a limit remembered
    // (`limitWritten`), and follows the service until it reports the effective limit.
    void setChargeLimit(std::int64_t limit, bool discharge);
    // Sets `chargeApplying` to `target` and queries the service every 2 s (20 rounds) until
    // it runs at that limit; a newer request with another target ends this one.
    void followChargeService(std::int64_t target);
    // Starts travel mode for `hours` (0 ends it). Hours that are not a finite number are
    // refused with a sentence.
    void setTravelMode(double hours);

    // The product's removal began, or was refused: while it is under way no limit removed
    // from outside is put back.
    void productRemovalStarted();
    void productRemovalRefused();

    // The charge part of a slow-facts refresh, published in this order; a limit removed from
    // outside is then put back at the remembered one.
    void publishFacts(ChargeLimitStatus limitStatus, const ChargeControlState& state,
                      ChargeConfig config);

Q_SIGNALS:
    // An outcome of the battery area; a problem when any part of it failed.
    void told(const std::string& message);
    void toldProblem(const std::string& message);
    // The slow facts are to be gathered again; `then` runs once they are published.
    void slowFactsWanted(const std::function<void()>& then);
    // The service took `limit`; the settings remember one in range.
    void limitWritten(std::int64_t limit);

private:
    // One round of the wait for a freshly installed service: after 2 s, a state query.
    void waitForChargeService(int round);
    void followChargeRound(std::int64_t target, int round);
    UserAuthorization chargeAuthorization(std::string scope) const;
    void refreshThenIdle();
    bool limitPutBackWanted(const ChargeControlState& state) const;
    void putBackLimit();

    std::shared_ptr<ChargeControlManager> manager_;
    AppClock& clock_;
    std::function<std::int64_t()> rememberedLimit_;
    // True while a put-back is under way, so that overlapping refreshes write it once.
    bool putBackRunning_ = false;
};

} // namespace orvane
