/*
 * Carries out the application model's operations on the charge service: install, removal, limit
 * and travel mode. State queries, install and removal go through runThenApply, while limit and
 * travel mode writes are called directly and report a thrown error as a problem. An install or a
 * new limit is followed by repeated probes until the service reports what was wanted or the rounds
 * run out. The busy flag spans an install or removal up to the end of the slow-facts refresh, and
 * chargeApplying_ holds the target being followed, so that an outdated follow can tell it was
 * replaced.
 */
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"

#include <cmath>
#include <utility>

namespace orvane {

namespace {

constexpr std::chrono::seconds chargeRoundDelay{2};
// With 2 s before each probe, 30 rounds give a new service about a minute to start, plus the time
// the probes take.
constexpr int serviceStartRounds = 30;
// Twenty rounds of 2 s follow a limit for about 40 s, longer than the 20 seconds the message in
// setChargeLimit names.
constexpr int followRounds = 20;

bool isLimitInRange(std::int64_t limit) {
    return limit >= 50 && limit <= 99;
}

} // namespace

void AppModel::probeChargeState(std::function<void(ChargeControlState)> then) {
    runThenApply(
        this, [manager = services_.chargeManager] { return manager->state(); },
        [then = std::move(then)](ChargeControlState state) { then(std::move(state)); });
}

void AppModel::endUninstallWindowLater() {
    clock_.schedule(uninstallWindow, this, [this] { setUninstalling(false); });
}

std::int64_t AppModel::effectiveChargeLimit(std::int64_t limit) {
    // Integer division drops the remainder: 87 / 5 * 5 is 85 and 99 becomes 95, while 49 and 100
    // are out of range and give 0, which means off.
    return isLimitInRange(limit) ? limit / 5 * 5 : 0;
}

UserAuthorization AppModel::chargeAuthorization(std::string scope) const {
    return UserAuthorization(std::move(scope), false, clock_.now());
}

void AppModel::installChargeControl(bool allowUnverified) {
    setChargeBusy(true);
    // Busy is cleared in the refresh's callback, so it stays set until the refresh has finished.
    const auto finish = [this] { refreshSlowFacts([this] { setChargeBusy(false); }); };
    runThenApply(
        this,
        [manager = services_.chargeManager,
         authorization = chargeAuthorization(std::string(ChargeControlManager::installScope)),
         allowUnverified] { manager->install(allowUnverified, authorization); },
        [this] {
            setChargeStarting(true);
            std::int64_t limit = settings_.chargeCeilingPercent;
            // A remembered limit below the first selectable one is raised to it: 60 becomes 80
            // when the list starts at 80. The list comes from the last published state, and
            // without one the remembered limit is used as it is.
            if (const auto* verification = chargeState_.verification()) {
                if (const auto limits = verification->selectableLimits(); !limits.empty()) {
                    limit = std::max(limit, limits.front());
                }
            }
            try {
                services_.chargeManager->setLimit(
                    limit, false, chargeAuthorization(ChargeControlManager::scope(limit)));
                tell(ActionArea::battery, "Charge service installed. Limit set to " +
                                              std::to_string(effectiveChargeLimit(limit)) + "%.");
            } catch (const std::exception& error) {
                tellProblem(ActionArea::battery, std::string(error.what()));
            }
            // Reached even when setting the limit failed: the service is installed by then, and
            // this wait is what clears the starting and busy flags.
            waitForChargeService(0);
        },
        [this, finish](const std::string& error) {
            tellProblem(ActionArea::battery, error);
            // After a failed install the facts are gathered one delay later, and busy stays set
            // until then.
            clock_.schedule(chargeRoundDelay, this, finish);
        });
}

void AppModel::waitForChargeService(int round) {
    clock_.schedule(chargeRoundDelay, this, [this, round] {
        probeChargeState([this, round](ChargeControlState state) {
            setChargeState(state);
            // Rounds count from 0, so round 29 makes the thirtieth and last probe. Running out of
            // rounds clears the flags just as success does, and the refresh then shows whatever
            // state was found.
            if (state.isControllable() || round + 1 >= serviceStartRounds) {
                setChargeStarting(false);
                refreshSlowFacts([this] { setChargeBusy(false); });
                return;
            }
            waitForChargeService(round + 1);
        });
    });
}

void AppModel::uninstallChargeControl() {
    setChargeBusy(true);
    setUninstalling(true);
    // The window runs from the request, not from the end of the removal; neither callback below
    // clears the uninstalling flag.
    endUninstallWindowLater();
    const auto finish = [this] { refreshSlowFacts([this] { setChargeBusy(false); }); };
    runThenApply(
        this,
        [manager = services_.chargeManager,
         authorization = chargeAuthorization(std::string(ChargeControlManager::uninstallScope))] {
            manager->uninstall(authorization);
        },
        [this, finish] {
            tell(ActionArea::battery,
                 std::string("Charge service removed. The battery charges normally again."));
            finish();
        },
        [this, finish](const std::string& error) {
            tellProblem(ActionArea::battery, error);
            finish();
        });
}

void AppModel::setChargeLimit(std::int64_t limit, bool discharge) {
    try {
        services_.chargeManager->setLimit(limit, discharge,
                                          chargeAuthorization(ChargeControlManager::scope(limit)));
    } catch (const std::exception& error) {
        tellProblem(ActionArea::battery, std::string(error.what()));
        return;
    }
    mutateSettings([&](AppSettings& settings) {
        // Turning the limit off leaves the remembered ceiling alone, so a later install can start
        // from the last limit in range.
        if (isLimitInRange(limit)) {
            settings.chargeCeilingPercent = limit;
        }
    });
    try {
        services_.settingsStore->save(settings_);
    } catch (const std::exception&) {
        // The limit itself is written; the remembered value is saved with the next change.
    }
    setChargeConfig(services_.chargeManager->currentConfig());
    const auto target = effectiveChargeLimit(limit);
    tell(ActionArea::battery, target == 0 ? "Charge limit turned off."
                                          : "Charge limit set to " + std::to_string(target) +
                                                "%. The service applies it within 20 seconds.");
    // The follow needs the rounded target, since it compares for equality with the limit the
    // service reports: a request for 87 waits for 85.
    followChargeService(target);
}

void AppModel::followChargeService(std::int64_t target) {
    // Must be set before the first round, which stops when this field differs from its target.
    // Zero is a real target here (off); only an empty field means nothing is being applied.
    setChargeApplying(target);
    followChargeRound(target, 0);
}

void AppModel::followChargeRound(std::int64_t target, int round) {
    const auto finish = [this, target] {
        // Clears the field only while it still holds this target, so a late end of this follow
        // cannot wipe a newer request's.
        if (chargeApplying_ == target) {
            setChargeApplying(std::nullopt);
        }
    };
    probeChargeState([this, target, round, finish](ChargeControlState state) {
        // Checked after the probe returns, because another limit may have been requested while it
        // ran.
        if (chargeApplying_ != target) {
            return; // a newer request took over and owns the field
        }
        setChargeState(state);
        if (const auto* running = std::get_if<ChargeControlState::Running>(&state.value);
            running && running->status.limit == target) {
            finish();
            return;
        }
        clock_.schedule(chargeRoundDelay, this, [this, target, round, finish] {
            // Round 19 still waits its 2 s and then gives up; the field is cleared without a
            // message, and the last probed state stays published.
            if (round + 1 >= followRounds) {
                finish();
            } else {
                followChargeRound(target, round + 1);
            }
        });
    });
}

void AppModel::setTravelMode(double hours) {
    // A count of hours that is no number would reach the configuration as a nonsense end
    // time; nothing is written.
    if (!std::isfinite(hours)) {
        tellProblem(ActionArea::battery,
                    std::string("Travel mode needs a number of hours; nothing was changed."));
        return;
    }
    try {
        services_.chargeManager->setTravelMode(
            hours, chargeAuthorization(ChargeControlManager::travelScope(hours)));
    } catch (const std::exception& error) {
        tellProblem(ActionArea::battery, std::string(error.what()));
        return;
    }
    setChargeConfig(services_.chargeManager->currentConfig());
    // Only the sentence uses whole hours: 2.5 is told as 2, while the manager received the full
    // value.
    const auto whole = static_cast<std::int64_t>(std::trunc(hours));
    // A negative count ends travel mode as 0 does, and is worded so.
    tell(ActionArea::battery, hours > 0
                                  ? "Charging to 100% for the next " + std::to_string(whole) +
                                        " hours, then the limit applies again."
                                  : std::string("Travel mode ended; the limit applies again."));
}

} // namespace orvane
