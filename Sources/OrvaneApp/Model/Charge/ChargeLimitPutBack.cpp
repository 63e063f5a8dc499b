#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

// The sentence after a put-back: the limit as the settings hold it, a multiple of 5.
std::string putBackMessage(std::int64_t ceiling, std::int64_t limit) {
    const std::int64_t shown = ceiling < 50 ? 0 : limit / 5 * 5;
    return "The charge limit had been removed by something outside Kestrin; it is set back to " +
           std::to_string(shown) + "%.";
}

// What a put-back came to; the configuration is the one written.
struct PutBack {
    enum class Outcome { serviceStopped, restored, failed } outcome;
    ChargeConfig config;
};

} // namespace

void ChargeModel::publishFacts(ChargeLimitStatus limitStatus, const ChargeControlState& state,
                               ChargeConfig config) {
    setChargeLimitStatus(std::move(limitStatus));
    setChargeState(state);
    setChargeConfig(std::move(config));
    if (limitPutBackWanted(state)) {
        putBackLimit();
    }
}

bool ChargeModel::limitPutBackWanted(const ChargeControlState& state) const {
    if (!state.isControllable() || chargeBusy_ || uninstalling_ || chargeRestoreFailed_ ||
        putBackRunning_) {
        return false;
    }
    // A link that leads nowhere counts as removed: the daemon finds nothing to read there.
    return !platform::SystemFiles::exists(manager_->paths().configFile().string());
}

// The second look at the service and the write run off the GUI thread: both may start the
// daemon's probe, a child process.
void ChargeModel::putBackLimit() {
    putBackRunning_ = true;
    const std::int64_t ceiling = rememberedLimit_();
    const std::int64_t limit = std::min<std::int64_t>(ceiling, 95);
    UserAuthorization authorization(ChargeControlManager::scope(limit), false, clock_.now());
    runThenApply(
        this,
        [manager = manager_, limit, authorization] {
            if (!manager->state().isControllable()) {
                return PutBack{PutBack::Outcome::serviceStopped, {}};
            }
            try {
                // Nobody asked for this write: the audit names the system as its actor.
                manager->setLimit(limit, false, authorization, AuditActor::system);
                return PutBack{PutBack::Outcome::restored, manager->currentConfig()};
            } catch (const std::exception&) {
                return PutBack{PutBack::Outcome::failed, {}};
            }
        },
        [this, ceiling, limit](PutBack result) {
            putBackRunning_ = false;
            switch (result.outcome) {
            case PutBack::Outcome::serviceStopped:
                break;
            case PutBack::Outcome::restored:
                setChargeConfig(std::move(result.config));
                Q_EMIT told(putBackMessage(ceiling, limit));
                break;
            case PutBack::Outcome::failed:
                setChargeRestoreFailed(true);
                break;
            }
        },
        [this](const std::string& message) {
            putBackRunning_ = false;
            warnOfFailedWork(message);
        });
}

} // namespace orvane
