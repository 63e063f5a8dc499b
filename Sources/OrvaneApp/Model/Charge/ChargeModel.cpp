/*
 * Runs the charge service's install, removal, limit and travel mode on behalf of the charge area,
 * and publishes what it learns through the observed fields. It does not write settings or gather
 * facts itself: it emits limitWritten and slowFactsWanted and leaves that to the receiver, and it
 * reports outcomes through told and toldProblem. Install leads into waitForChargeService and a new
 * limit into followChargeService, both of which probe in timed rounds. The busy, uninstalling and
 * restore-failed flags also decide whether publishFacts may put a lost limit back.
 */
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"

#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"

#include <cmath>
#include <utility>

namespace orvane {

namespace {

constexpr std::chrono::seconds chargeRoundDelay{2};
constexpr int serviceStartRounds = 30;
constexpr int followRounds = 20;

bool isLimitInRange(std::int64_t limit) {
    return limit >= 50 && limit <= 99;
}

} // namespace

ChargeModel::ChargeModel(std::shared_ptr<ChargeControlManager> manager, AppClock& clock,
                         std::function<std::int64_t()> rememberedLimit)
    : manager_(std::move(manager)), clock_(clock), rememberedLimit_(std::move(rememberedLimit)) {
    // A placeholder until the first state is published; chargeCapability would give this text as
    // the reason of an unsupported row.
    chargeState_ = ChargeControlState{ChargeControlState::Unsupported{"Checking…"}};
}

ChargeModel::~ChargeModel() = default;

void ChargeModel::probeChargeState(std::function<void(ChargeControlState)> then) {
    // The work holds its own share of the manager, so the manager outlives the query even if the
    // area is destroyed meanwhile.
    runThenApply(
        this, [manager = manager_] { return manager->state(); },
        [then = std::move(then)](ChargeControlState state) { then(std::move(state)); });
}

void ChargeModel::endUninstallWindowLater() {
    clock_.schedule(uninstallWindow, this, [this] { setUninstalling(false); });
}

void ChargeModel::productRemovalStarted() {
    // No end is scheduled here, unlike in uninstallChargeControl: the flag lasts until the removal
    // is refused or a window scheduled earlier runs out.
    setUninstalling(true);
}

void ChargeModel::productRemovalRefused() {
    setUninstalling(false);
}

std::int64_t ChargeModel::effectiveChargeLimit(std::int64_t limit) {
    return isLimitInRange(limit) ? limit / 5 * 5 : 0;
}

UserAuthorization ChargeModel::chargeAuthorization(std::string scope) const {
    return UserAuthorization(std::move(scope), false, clock_.now());
}

void ChargeModel::refreshThenIdle() {
    // The callback runs after the facts are published, so busy is still set during that
    // publishFacts and no put-back starts from it.
    Q_EMIT slowFactsWanted([this] { setChargeBusy(false); });
}

void ChargeModel::installChargeControl(bool allowUnverified) {
    setChargeBusy(true);
    runThenApply(
        this,
        [manager = manager_,
         authorization = chargeAuthorization(std::string(ChargeControlManager::installScope)),
         allowUnverified] { manager->install(allowUnverified, authorization); },
        [this] {
            setChargeStarting(true);
            std::int64_t limit = rememberedLimit_();
            // Takes the larger of the remembered limit and the first selectable one: 60 with a
            // list starting at 80 sets 80, and 90 stays 90. An empty list leaves the remembered
            // limit unchanged.
            if (const auto* verification = chargeState_.verification()) {
                if (const auto limits = verification->selectableLimits(); !limits.empty()) {
                    limit = std::max(limit, limits.front());
                }
            }
            try {
                manager_->setLimit(limit, false,
                                   chargeAuthorization(ChargeControlManager::scope(limit)));
                Q_EMIT told("Charge service installed. Limit set to " +
                            std::to_string(effectiveChargeLimit(limit)) + "%.");
            } catch (const std::exception& error) {
                Q_EMIT toldProblem(error.what());
            }
            // Runs after a failed limit write too, because only this wait ends the starting and
            // busy flags once the install has succeeded.
            waitForChargeService(0);
        },
        [this](const std::string& error) {
            Q_EMIT toldProblem(error);
            clock_.schedule(chargeRoundDelay, this, [this] { refreshThenIdle(); });
        });
}

void ChargeModel::waitForChargeService(int round) {
    clock_.schedule(chargeRoundDelay, this, [this, round] {
        probeChargeState([this, round](ChargeControlState state) {
            setChargeState(state);
            // The state is published before this test, so screens see each probe's result. At
            // round 29 the wait ends even if the service is still not controllable.
            if (state.isControllable() || round + 1 >= serviceStartRounds) {
                setChargeStarting(false);
                refreshThenIdle();
                return;
            }
            waitForChargeService(round + 1);
        });
    });
}

void ChargeModel::uninstallChargeControl() {
    setChargeBusy(true);
    setUninstalling(true);
    // While the flag is set, limitPutBackWanted answers false; otherwise a refresh during the
    // removal could write the limit again. The flag outlasts a quick or failed removal until the
    // window ends.
    endUninstallWindowLater();
    runThenApply(
        this,
        [manager = manager_,
         authorization = chargeAuthorization(std::string(ChargeControlManager::uninstallScope))] {
            manager->uninstall(authorization);
        },
        [this] {
            Q_EMIT told("Charge service removed. The battery charges normally again.");
            refreshThenIdle();
        },
        [this](const std::string& error) {
            Q_EMIT toldProblem(error);
            refreshThenIdle();
        });
}

void ChargeModel::setChargeLimit(std::int64_t limit, bool discharge) {
    try {
        manager_->setLimit(limit, discharge,
                           chargeAuthorization(ChargeControlManager::scope(limit)));
    } catch (const std::exception& error) {
        Q_EMIT toldProblem(error.what());
        // After a failed write nothing is remembered and no follow starts; one already under way
        // keeps its target.
        return;
    }
    // Carries the limit as requested, not the rounded one: for 87 the receiver gets 87, while the
    // message and the follow use 85.
    Q_EMIT limitWritten(limit);
    setChargeConfig(manager_->currentConfig());
    const auto target = effectiveChargeLimit(limit);
    Q_EMIT told(target == 0 ? "Charge limit turned off."
                            : "Charge limit set to " + std::to_string(target) +
                                  "%. The service applies it within 20 seconds.");
    followChargeService(target);
}

void ChargeModel::followChargeService(std::int64_t target) {
    // Replacing the target is what ends an older follow: its next probe result finds a different
    // value and returns without scheduling another round.
    setChargeApplying(target);
    followChargeRound(target, 0);
}

void ChargeModel::followChargeRound(std::int64_t target, int round) {
    const auto finish = [this, target] {
        if (chargeApplying_ == target) {
            setChargeApplying(std::nullopt);
        }
    };
    probeChargeState([this, target, round, finish](ChargeControlState state) {
        if (chargeApplying_ != target) {
            return; // a newer request took over and owns the field
        }
        setChargeState(state);
        // Only a running service that reports exactly the target ends the follow early. The target
        // must therefore be an effective limit, as a raw 87 would not match a reported 85.
        if (const auto* running = std::get_if<ChargeControlState::Running>(&state.value);
            running && running->status.limit == target) {
            finish();
            return;
        }
        // The next probe is scheduled only after the last one has answered, so the probes of one
        // follow do not overlap, and a slow service stretches the total beyond 40 s.
        clock_.schedule(chargeRoundDelay, this, [this, target, round, finish] {
            if (round + 1 >= followRounds) {
                finish();
            } else {
                followChargeRound(target, round + 1);
            }
        });
    });
}

void ChargeModel::setTravelMode(double hours) {
    // A count of hours that is no number would reach the configuration as a nonsense end
    // time; nothing is written.
    if (!std::isfinite(hours)) {
        Q_EMIT toldProblem("Travel mode needs a number of hours; nothing was changed.");
        return;
    }
    try {
        manager_->setTravelMode(hours,
                                chargeAuthorization(ChargeControlManager::travelScope(hours)));
    } catch (const std::exception& error) {
        Q_EMIT toldProblem(error.what());
        return;
    }
    // Read back from the manager, so the field shows the stored configuration rather than the
    // requested hours.
    setChargeConfig(manager_->currentConfig());
    // Truncation affects the wording alone; whether travel mode started or ended is told by the
    // sign of the untruncated hours.
    const auto whole = static_cast<std::int64_t>(std::trunc(hours));
    // A negative count ends travel mode as 0 does, and is worded so.
    Q_EMIT told(hours > 0 ? "Charging to 100% for the next " + std::to_string(whole) +
                                " hours, then the limit applies again."
                          : std::string("Travel mode ended; the limit applies again."));
}

} // namespace orvane
