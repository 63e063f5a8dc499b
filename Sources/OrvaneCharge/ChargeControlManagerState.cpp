/*
 * Works out where charge control stands from the probe, the daemon's last report, the installed
 * files and the clock. state gathers these and hands them to deriveState, which reads nothing else
 * but the table of verified models, so equal inputs give equal answers. Its tests run from what
 * rules out charge control altogether to the condition of the daemon, and the first that applies
 * decides.
 */
#include "OrvaneCharge/ChargeControlManager.hpp"

namespace orvane {

namespace {

// In seconds: a report 89 seconds old counts as live, one of exactly 90 does not.
constexpr double freshStatusAge = 90;

using State = ChargeControlState;
using Verification = ChargeHardwareVerification;

} // namespace

// Keyed by the model text the probe reports, with a note on what was verified. A model missing
// here is not unsupported, but install then demands the experimental opt-in.
const std::map<std::string, std::string, std::less<>>& ChargeControlManager::verifiedModels() {
    static const std::map<std::string, std::string, std::less<>> models{
        {"Mac16,12", "MacBook Air 13\" M4, macOS 15.6.1: CH0B/CH0C/CHTE (charging) and "
                     "CH0I/CHIE (adapter) verified"},
    };
    return models;
}

ChargeControlState ChargeControlManager::state() const {
    const auto currentProbe = probe();
    const auto status = daemonStatus();
    std::error_code error;
    // Both the executable and the unit file must exist, so a half-finished installation counts as
    // none. A path that cannot be examined counts as missing, because the error is not looked at.
    const bool installed = std::filesystem::exists(paths_.installedDaemon, error) &&
                           std::filesystem::exists(paths_.launchDaemonPlist, error);
    return deriveState(isAppleSilicon_, hasBattery_, currentProbe, status, installed, now_());
}

ChargeControlState ChargeControlManager::deriveState(
    bool isAppleSilicon, bool hasBattery, const std::optional<ChargeProbe>& probe,
    const std::optional<ChargeDaemonStatus>& status, bool installed, Date now) {
    if (!hasBattery) {
        return {State::Unsupported{"This computer has no battery."}};
    }
    if (!isAppleSilicon) {
        return {State::Unsupported{"This battery offers neither a charge-control threshold nor a "
                                   "charge behaviour in /sys/class/power_supply, so Kestrin has "
                                   "nothing it may write. Monitoring and advice remain "
                                   "available."}};
    }
    if (!probe) {
        return {State::Unsupported{
            "The charge-control component could not query the battery's charge controls on this "
            "computer."}};
    }
    Verification verification;
    // Without charging keys only a supported native limit leads on; a gated or unknown mechanism
    // ends here as unsupported, each with its own reason.
    if (!probe->chargingKeys) {
        if (probe->mechanism == "native" && probe->native && probe->native->supported) {
            if (probe->conflict) {
                return {State::Conflict{*probe->conflict, installed}};
            }
            verification = {Verification::BuiltInLimit{probe->native->limits}};
        } else if (probe->mechanism == "gated") {
            return {State::Unsupported{
                "On this system version the computer's firmware lets only its maker's own software "
                "pause charging, and the system does not offer its built-in charge limit here, so "
                "Kestrin cannot hold a limit."}};
        } else {
            return {State::Unsupported{"This battery offers neither the kernel's inhibit-charge "
                                       "behaviour nor a charge-control threshold, so there is "
                                       "no verified way to pause charging."}};
        }
    } else {
        // Another limiter outranks the model check and the daemon's condition, so a conflict is
        // reported even while the daemon is installed.
        if (probe->conflict) {
            return {State::Conflict{*probe->conflict, installed}};
        }
        const auto& models = verifiedModels();
        const auto model = models.find(probe->model);
        verification = model != models.end() ? Verification{Verification::Verified{model->second}}
                                             : Verification{Verification::KeysPresentUnverified{}};
    }
    // Tested before the status, so a report left behind by a removed daemon cannot make it look as
    // if it were running.
    if (!installed) {
        return {State::NotInstalled{verification}};
    }
    if (!status || now.secondsSince1970 - status->updated >= freshStatusAge) {
        return {State::InstalledNotRunning{verification}};
    }
    // Only an older daemon needs the update: status version 3 against probe version 4 does, while
    // an equal or newer one counts as running.
    if (status->version < probe->version) {
        return {State::NeedsUpdate{verification}};
    }
    return {State::Running{*status, verification}};
}

} // namespace orvane
