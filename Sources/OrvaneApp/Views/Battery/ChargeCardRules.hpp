#pragma once
// The charge-limit card's rules and texts: which presentation shows, its badge, the intro of a
// verification, the notices of a running service, the slider's range and value, when Apply
// does something, the status rows, and the limit the install sheet announces.

#include "OrvaneCharge/ChargeConfig.hpp"
#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

namespace ChargeCardText {

inline constexpr const char* title = "Charge limit";
inline constexpr const char* starting = "Starting the charge service…";
inline constexpr const char* startingDetail =
    "It reports its first status within a few seconds, then the limit applies.";
inline constexpr const char* unsupportedTitle = "Charge limiting is not available on this computer";
inline constexpr const char* removeOwnService = "Remove Kestrin's charge service…";
inline constexpr const char* setUp = "Set up charge limit…";
inline constexpr const char* updateTitle =
    "The installed charge service is from a different Kestrin version";
inline constexpr const char* updateMessage =
    "Update it to match this build. Charging stays normal during the few seconds it takes.";
inline constexpr const char* update = "Update charge service…";
inline constexpr const char* notRespondingTitle =
    "The charge service is installed but not responding";
inline constexpr const char* notRespondingMessage =
    "No status update in the last 90 seconds, so no limit is being enforced and the battery "
    "charges normally. Reinstalling restarts it.";
inline constexpr const char* reinstall = "Reinstall…";
inline constexpr const char* remove = "Remove…";
inline constexpr const char* stopChargingAt = "Stop charging at";
inline constexpr const char* sliderName = "Charge limit";
inline constexpr const char* apply = "Apply";
inline constexpr const char* runFromBattery =
    "When above the limit, run from the battery until it drops to the limit";
inline constexpr const char* dischargeTitle = "Run from the battery while plugged in?";
inline constexpr const char* dischargeMessage =
    "Above the limit the service disconnects the adapter electrically so the battery drains to "
    "the limit, then reconnects it. The adapter is always reconnected before sleep. Press Apply "
    "afterwards.";
inline constexpr const char* enable = "Enable";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* needFull = "Need a full battery?";
inline constexpr const char* travel12 = "Charge to 100% for 12 h";
inline constexpr const char* travel24 = "for 24 h";
inline constexpr const char* endNow = "End now";
inline constexpr const char* removeService = "Remove charge service…";
inline constexpr const char* removeTitle = "Remove the charge service?";
inline constexpr const char* removeMessage =
    "The system asks for an administrator password. The service restores normal charging "
    "before it is deleted.";
inline constexpr const char* removeConfirm = "Remove and charge normally";
inline constexpr const char* unverifiedTitle = "Not yet verified on this computer model";
inline constexpr const char* unverifiedMessage =
    "This battery offers the same way to pause charging as the verified models, but nobody has "
    "confirmed the full cycle here. If you try it, watch that charging stops at the limit and "
    "resumes below it; removing the service always restores normal charging.";
inline constexpr const char* unverifiedOptIn =
    "I understand, enable the experimental charge limit on this model";
inline constexpr const char* adviceTitle = "What you can still do";
inline constexpr const char* advice =
    "• Where the computer's firmware setup offers its own battery care or charge limit, leave "
    "it on.\n"
    "• If the computer stays plugged in for weeks, unplug it now and then so the battery "
    "cycles.\n"
    "• Heat ages batteries faster than charge level; see Health if the battery runs above "
    "about 35 °C for long.";

} // namespace ChargeCardText

namespace ChargeInstallText {

inline constexpr const char* title = "Install the charge service";
inline constexpr const char* explanation =
    "Kestrin installs a small background service that holds the limit. It needs administrator "
    "rights, so the system asks for your password once. You can remove it here at any time, "
    "which restores normal charging.";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* proceed = "Continue to password prompt";

} // namespace ChargeInstallText

// The card shows one of these; `starting` wins over the state while the model waits for the
// service's first status.
enum class ChargePresentation {
    starting,
    unsupported,
    conflict,
    notInstalled,
    needsUpdate,
    installedNotRunning,
    running,
};
ChargePresentation chargePresentation(bool starting, const ChargeControlState& state);

// The colour tokens the card's texts and badge are tinted in.
enum class ChargeTint { signal, inkTertiary, warn, good, bad };

struct ChargeBadge {
    std::string text;
    ChargeTint tint = ChargeTint::inkTertiary;

    friend bool operator==(const ChargeBadge&, const ChargeBadge&) = default;
};
ChargeBadge chargeBadge(bool starting, const ChargeControlState& state,
                        std::optional<std::int64_t> applying);

// Selectable limits lie this many percent apart, from the lowest one up to 100.
inline constexpr int chargeLimitStep = 5;

// The first selectable limit of the state's verification; 50 without one.
std::int64_t lowestSelectableLimit(const ChargeControlState& state);

// The explanation above the set-up and update buttons.
struct ChargeIntro {
    enum class Kind { systemLimit, verified, unverified };
    Kind kind = Kind::unverified;
    // "Keeping a lithium battery …(50–95%)."
    std::string summary;
    std::string howItWorks;
    // The sealed line of the system limit and of a verified model; empty when unverified.
    std::string seal;

    friend bool operator==(const ChargeIntro&, const ChargeIntro&) = default;
};
ChargeIntro chargeIntro(const ChargeHardwareVerification& verification);

// "It is currently set to 80%." for the limiter `name`, or empty.
std::string externalLimiterText(const std::optional<ChargeLimitStatus>& status,
                                const std::string& name);
std::string conflictTitle(const std::string& limiter);
std::string conflictMessage(const std::optional<ChargeLimitStatus>& status,
                            const std::string& limiter);

// The hint under the advice: the detail of the system's own limit unless it is unsupported.
std::optional<std::string> adviceDetail(const std::optional<ChargeLimitStatus>& status);

// A notice of the running presentation.
struct ChargeNotice {
    bool warning = false;
    std::string title;
    std::string message;

    friend bool operator==(const ChargeNotice&, const ChargeNotice&) = default;
};
// The error, or the charge above the limit with charging paused; at most one.
std::optional<ChargeNotice> runningStatusNotice(const ChargeDaemonStatus& status, bool travelling,
                                                bool canRunFromBattery);
// The system's own limit changed in Settings after Kestrin set it.
std::optional<ChargeNotice> changedSystemLimitNotice(const ChargeDaemonStatus& status,
                                                     bool travelling);

// The travel end when it lies after `now`.
std::optional<Date> travelEnd(const ChargeConfig& config, Date now);
// "Travel mode: charging to 100% until Mar 14, 2026, 9:26 AM".
std::string travelText(Date end);
// False only when the service says it cannot cut the adapter off.
bool canRunFromBattery(const ChargeDaemonStatus& status);

// The slider's value: "85%", or "100% (no limit)".
std::string limitValueText(double limit);
// Apply would change something: the limit (a configured 0 counts as 100) or the discharge wish.
bool applyEnabled(double limit, bool discharge, const ChargeConfig& config);
// Where the slider stands when the card takes the configuration: the configured limit (the
// remembered ceiling without one), at least the lowest selectable limit.
double syncedLimit(const ChargeControlState& state, const ChargeConfig& config,
                   std::int64_t ceiling);

struct ChargeStatusRow {
    std::string key;
    std::string value;

    friend bool operator==(const ChargeStatusRow&, const ChargeStatusRow&) = default;
};
// Service, limit or charging, power and when the service last reported.
std::array<ChargeStatusRow, 4> chargeStatusRows(const ChargeDaemonStatus& status,
                                                bool externalPowerConnected);
// Where the power row stands among the status rows; the card refreshes it alone.
inline constexpr std::size_t chargePowerRowIndex = 2;
std::string chargeFootnote(const ChargeDaemonStatus& status);

// The limit the install sheet announces: the remembered ceiling rounded down to a multiple of
// 5 (80 outside 50 to 99), at least the lowest selectable limit of a state that has one.
std::int64_t installStartLimit(std::int64_t ceiling, const ChargeControlState& state);
std::string installStartText(std::int64_t limit);

} // namespace orvane
