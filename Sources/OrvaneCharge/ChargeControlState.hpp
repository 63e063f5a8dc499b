/*
 * Models charge control as exactly one of six states, each with only the data that applies to it.
 * Callers match on value for the details, or use the helpers to learn whether to offer
 * installation or controls.
 */
#pragma once

#include "OrvaneCharge/ChargeDaemonStatus.hpp"
#include "OrvaneCharge/ChargeHardwareVerification.hpp"

#include <string>
#include <variant>

namespace orvane {

// Where charge control stands on this machine, computed afresh on every call.
struct ChargeControlState {
    struct Unsupported {
        std::string reason;
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    // daemonInstalled tells whether this program's own daemon is present beside the other limiter.
    struct Conflict {
        std::string limiter;
        bool daemonInstalled = false;
        friend bool operator==(const Conflict&, const Conflict&) = default;
    };
    struct NotInstalled {
        ChargeHardwareVerification verification;
        friend bool operator==(const NotInstalled&, const NotInstalled&) = default;
    };
    // The daemon reports in time, but with a lower version than the probe.
    struct NeedsUpdate {
        ChargeHardwareVerification verification;
        friend bool operator==(const NeedsUpdate&, const NeedsUpdate&) = default;
    };
    struct InstalledNotRunning {
        ChargeHardwareVerification verification;
        friend bool operator==(const InstalledNotRunning&, const InstalledNotRunning&) = default;
    };
    struct Running {
        ChargeDaemonStatus status;
        ChargeHardwareVerification verification;
        friend bool operator==(const Running&, const Running&) = default;
    };

    // A default-made state holds the first alternative, Unsupported with an empty reason, so the
    // order matters.
    std::variant<Unsupported, Conflict, NotInstalled, NeedsUpdate, InstalledNotRunning, Running>
        value;

    // Includes the two states with a daemon already in place, because installing again replaces
    // it.
    bool canInstall() const {
        return std::holds_alternative<NotInstalled>(value) ||
               std::holds_alternative<NeedsUpdate>(value) ||
               std::holds_alternative<InstalledNotRunning>(value);
    }
    bool isControllable() const { return std::holds_alternative<Running>(value); }

    // The verification of the four states that carry one.
    const ChargeHardwareVerification* verification() const;

    friend bool operator==(const ChargeControlState&, const ChargeControlState&) = default;
};

} // namespace orvane
