/*
 * Turns the charge service's state into a single row of the capability report, without asking the
 * service anything. A visit picks the row by the state's case: an unsupported state passes on its
 * reason, a conflict names the other limiter, and a running service is described by its status.
 * The remaining cases are described by how the hardware was verified to hold a limit.
 */
#include "OrvaneApp/Model/Charge/ChargeCapability.hpp"

#include <string>
#include <type_traits>
#include <variant>

namespace orvane {

namespace {

using State = ChargeControlState;
using Verification = ChargeHardwareVerification;

// The row of a service that is not running, by how the hardware holds a limit. Either way the
// route is the battery's charge files in /sys/class/power_supply, the kernel's documented
// interface.
Capability notRunning(const Verification& verification) {
    // The explicit return type is required: the branches return braced lists, from which a lambda
    // cannot deduce a type.
    return std::visit(
        [](const auto& way) -> Capability {
            using Way = std::decay_t<decltype(way)>;
            if constexpr (std::is_same_v<Way, Verification::BuiltInLimit>) {
                return {CapabilityID::chargeLimitControl, SupportLevel::supported, std::nullopt,
                        "Supported through the system's own charge limit (80–95%), which this "
                        "firmware uses instead of the controller keys. Needs Kestrin's charge "
                        "service, installed from the Battery page with an administrator "
                        "prompt."};
            } else if constexpr (std::is_same_v<Way, Verification::KeysPresentUnverified>) {
                return {CapabilityID::chargeLimitControl, SupportLevel::partial,
                        Provenance::publicAPI,
                        "The charging-inhibit keys exist, but the limit has not been verified on "
                        "this model. Available as an experimental opt-in."};
            } else {
                // Catches every remaining kind of verification, so a kind added later would be
                // reported as supported on this model unless it gets its own branch.
                return {CapabilityID::chargeLimitControl, SupportLevel::supported,
                        Provenance::publicAPI,
                        "Supported on this model. Needs Kestrin's charge service, installed from "
                        "the Battery page with an administrator prompt."};
            }
        },
        verification.value);
}

Capability running(const ChargeDaemonStatus& status) {
    // The mechanism only adds the note and drops the provenance, as the built-in limit's row does
    // when the service is not running.
    const bool native = status.mechanism == "native";
    // A limit of 80 held natively reads "Charge service running, limit 80% (held by the system's
    // own charge limit)."; with limit 0 the mechanism is not mentioned.
    std::string detail =
        status.limit == 0 ? "Charge service running, no limit set."
                          : "Charge service running, limit " + std::to_string(status.limit) + "%" +
                                (native ? " (held by the system's own charge limit)" : "") + ".";
    return {CapabilityID::chargeLimitControl, SupportLevel::supported,
            native ? std::nullopt : std::optional(Provenance::publicAPI), std::move(detail)};
}

} // namespace

Capability chargeCapability(const ChargeControlState& state) {
    return std::visit(
        [](const auto& value) -> Capability {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, State::Unsupported>) {
                return {CapabilityID::chargeLimitControl, SupportLevel::unsupported, std::nullopt,
                        value.reason};
            } else if constexpr (std::is_same_v<Case, State::Conflict>) {
                return {CapabilityID::chargeLimitControl, SupportLevel::partial,
                        Provenance::publicAPI,
                        value.limiter + " already controls charging on this computer. Kestrin's "
                                        "own limiter stays off until it is removed."};
            } else if constexpr (std::is_same_v<Case, State::Running>) {
                return running(value.status);
            } else {
                // Any other case must have a verification member, or this line does not compile; a
                // new case that has one lands here unnoticed.
                return notRunning(value.verification);
            }
        },
        state.value);
}

} // namespace orvane
