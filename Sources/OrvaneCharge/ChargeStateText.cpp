/*
 * Renders a charge control state as one line of text by visiting its variant and naming the case
 * it holds. States that carry a verification pass it to the file-local describe overload, which
 * visits its own variant the same way. Free texts go through the JSON writer, so a quote or line
 * break inside one cannot break the line.
 */
#include "OrvaneCharge/ChargeStateText.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <type_traits>

namespace orvane {

namespace {

using State = ChargeControlState;
using Verification = ChargeHardwareVerification;

std::string quoted(const std::string& text) {
    return JSONValue(text).serialized();
}

std::string describe(const Verification& verification) {
    return std::visit(
        [](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            // The tests have to be if constexpr: each branch reads members that only its own case
            // has, and a plain if would have to compile for every case.
            if constexpr (std::is_same_v<Case, Verification::Verified>) {
                return "verified(note: " + quoted(value.note) + ")";
            } else if constexpr (std::is_same_v<Case, Verification::BuiltInLimit>) {
                std::string limits;
                for (const auto limit : value.limits) {
                    // The separator goes before each value but the first, so 80 and 90 give [80,
                    // 90] and an empty list gives [].
                    limits += (limits.empty() ? "" : ", ") + std::to_string(limit);
                }
                return "macOSLimit(limits: [" + limits + "])";
            } else {
                return "keysPresentUnverified";
            }
        },
        verification.value);
}

} // namespace

std::string describe(const ChargeControlState& state) {
    return std::visit(
        [](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, State::Unsupported>) {
                return "unsupported(reason: " + quoted(value.reason) + ")";
            } else if constexpr (std::is_same_v<Case, State::Conflict>) {
                return "conflict(limiter: " + quoted(value.limiter) +
                       ", daemonInstalled: " + (value.daemonInstalled ? "true" : "false") + ")";
            } else if constexpr (std::is_same_v<Case, State::NotInstalled>) {
                return "notInstalled(verification: " + describe(value.verification) + ")";
            } else if constexpr (std::is_same_v<Case, State::NeedsUpdate>) {
                return "needsUpdate(verification: " + describe(value.verification) + ")";
            } else if constexpr (std::is_same_v<Case, State::InstalledNotRunning>) {
                return "installedNotRunning(verification: " + describe(value.verification) + ")";
            } else {
                // What remains must have a status and a verification, so a new alternative without
                // them fails to compile here.
                return "running(status: " + JSONValue::from(value.status).serialized() +
                       ", verification: " + describe(value.verification) + ")";
            }
        },
        state.value);
}

} // namespace orvane
