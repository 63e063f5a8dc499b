/*
 * Turns the charge service's report, the saved configuration and the slider's position into the
 * card's wording, tints and decisions. Nothing is kept between calls: the current time, the
 * travelling flag and the remembered ceiling arrive as arguments. chargeBadge builds on the case
 * chargePresentation picks, and lowestSelectableLimit supplies the floor for syncedLimit and
 * installStartLimit. A limit of 0 in the configuration or the status means no limit, while the
 * slider expresses that as 100, so comparing the two needs a translation. limitValueText and
 * applyEnabled share sliderPercent, which keeps the shown number and the Apply decision on the
 * same whole percent.
 */
#include "OrvaneApp/Views/Battery/ChargeCardRules.hpp"

#include "OrvaneApp/Text/TimeText.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

std::string percentText(std::int64_t percent) {
    return std::to_string(percent) + "%";
}

// The slider's whole number (truncated); 100 stands for no limit.
std::int64_t sliderPercent(double limit) {
    // NaN and the infinities count as no limit. std::clamp would let a NaN through, and casting
    // one to an integer is undefined.
    if (!std::isfinite(limit)) {
        return 100;
    }
    // Clamping comes before the cast so that the value fits the integer. The fraction is dropped,
    // not rounded: 84.9 gives 84, and 120 gives 100.
    return static_cast<std::int64_t>(std::trunc(std::clamp(limit, 0.0, 100.0)));
}

} // namespace

ChargePresentation chargePresentation(bool starting, const ChargeControlState& state) {
    if (starting) {
        return ChargePresentation::starting;
    }
    return std::visit(
        [](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            // The lambda takes a const reference, so the type has to be decayed first; compared as
            // it stands, it would match none of these branches and each state would come out as
            // running.
            if constexpr (std::is_same_v<Case, ChargeControlState::Unsupported>) {
                return ChargePresentation::unsupported;
            } else if constexpr (std::is_same_v<Case, ChargeControlState::Conflict>) {
                return ChargePresentation::conflict;
            } else if constexpr (std::is_same_v<Case, ChargeControlState::NotInstalled>) {
                return ChargePresentation::notInstalled;
            } else if constexpr (std::is_same_v<Case, ChargeControlState::NeedsUpdate>) {
                return ChargePresentation::needsUpdate;
            } else if constexpr (std::is_same_v<Case, ChargeControlState::InstalledNotRunning>) {
                return ChargePresentation::installedNotRunning;
            } else {
                // A state type without a branch above also lands here. chargeBadge then reads the
                // Running alternative, and std::get throws on a different one, so a new state
                // needs its own branch.
                return ChargePresentation::running;
            }
        },
        state.value);
}

ChargeBadge chargeBadge(bool starting, const ChargeControlState& state,
                        std::optional<std::int64_t> applying) {
    switch (chargePresentation(starting, state)) {
    case ChargePresentation::starting:
        return {"starting…", ChargeTint::signal};
    case ChargePresentation::unsupported:
        return {"not available", ChargeTint::inkTertiary};
    case ChargePresentation::conflict:
        return {"external limiter", ChargeTint::warn};
    case ChargePresentation::notInstalled:
    case ChargePresentation::needsUpdate:
    case ChargePresentation::installedNotRunning:
        return {"not set up", ChargeTint::inkTertiary};
    case ChargePresentation::running:
        break;
    }
    // Reaching this point means chargePresentation answered running, which is what makes reading
    // Running valid. The starting case has to return earlier, because the state may hold something
    // else while the service starts.
    const auto& status = std::get<ChargeControlState::Running>(state.value).status;
    // A requested limit that differs from the reported one outranks the service's state. With 80
    // requested and 90 reported the badge reads “applying 80%…”; once the report says 80 too, the
    // checks below decide.
    if (applying && *applying != status.limit) {
        return {"applying " + (*applying == 0 ? std::string("no limit") : percentText(*applying)) +
                    "…",
                ChargeTint::signal};
    }
    if (status.state == "active") {
        return {"limit " + percentText(status.limit), ChargeTint::good};
    }
    if (status.state == "off") {
        return {"no limit", ChargeTint::good};
    }
    // Other state words are shown just as the service reports them, and only “error” gets the bad
    // tint.
    return {status.state, status.state == "error" ? ChargeTint::bad : ChargeTint::good};
}

std::int64_t lowestSelectableLimit(const ChargeControlState& state) {
    if (const auto* verification = state.verification()) {
        const auto limits = verification->selectableLimits();
        // An empty list falls through to the same 50 as a missing verification, since front() on
        // it would be undefined. The first entry is taken as the lowest, so the list must be in
        // ascending order.
        if (!limits.empty()) {
            return limits.front();
        }
    }
    return 50;
}

ChargeIntro chargeIntro(const ChargeHardwareVerification& verification) {
    const auto limits = verification.selectableLimits();
    // An empty list still yields a complete range for the texts, “50–95%”. The low fallback has to
    // match the one in lowestSelectableLimit, or the intro would promise a different start than
    // the slider's floor.
    const std::int64_t first = limits.empty() ? 50 : limits.front();
    const std::int64_t last = limits.empty() ? 95 : limits.back();
    ChargeIntro intro;
    intro.summary = "Keeping a lithium battery below full charge when it is plugged in most of "
                    "the time slows its ageing. Kestrin can stop charging at a level you choose (" +
                    std::to_string(first) + "–" + std::to_string(last) + "%).";
    // This kind returns early because the explanation further down describes pausing the charging,
    // whereas here the kernel holds the limit by itself.
    if (std::holds_alternative<ChargeHardwareVerification::BuiltInLimit>(verification.value)) {
        intro.kind = ChargeIntro::Kind::systemLimit;
        intro.howItWorks =
            "How it works: this battery has a charge limit of its own in the kernel "
            "(charge_control_end_threshold). A small Kestrin service running as root sets it, "
            "and the kernel then holds the battery at the limit by itself. The service is "
            "installed only if you ask, needs your administrator password, and can be removed "
            "here at any time, which turns that limit off again.";
        intro.seal = "Uses the battery's own charge limit (" + std::to_string(first) + "–" +
                     std::to_string(last) + "%)";
        return intro;
    }
    intro.howItWorks =
        "How it works: this battery has no charge limit of its own, but the kernel can pause its "
        "charging (the inhibit-charge setting of its charge_behaviour file). A small Kestrin "
        "service running as root pauses charging at the limit and lets it charge again below "
        "it. The service is installed only if you ask, needs your administrator password, and "
        "can be removed here at any time, which restores normal charging.";
    // When this does not match either, the intro keeps its default kind, unverified, and an empty
    // seal.
    if (const auto* verified =
            std::get_if<ChargeHardwareVerification::Verified>(&verification.value)) {
        intro.kind = ChargeIntro::Kind::verified;
        intro.seal = "Verified on this model: " + verified->note;
    }
    return intro;
}

std::string externalLimiterText(const std::optional<ChargeLimitStatus>& status,
                                const std::string& name) {
    if (!status) {
        return {};
    }
    const auto& limiters = status->externalLimiters;
    const auto found = std::find_if(limiters.begin(), limiters.end(),
                                    [&](const auto& limiter) { return limiter.name == name; });
    // A limiter can be listed without a known percentage, so both tests must pass before the value
    // is dereferenced.
    if (found == limiters.end() || !found->limitPercent) {
        return {};
    }
    return "It is currently set to " + percentText(*found->limitPercent) + ".";
}

std::string conflictTitle(const std::string& limiter) {
    return limiter + " already limits charging on this computer";
}

std::string conflictMessage(const std::optional<ChargeLimitStatus>& status,
                            const std::string& limiter) {
    return externalLimiterText(status, limiter) +
           " Two limiters would write the same charge files of the kernel and undo each other, "
           "so Kestrin's own service stays off while " +
           limiter + " is installed.";
}

std::optional<std::string> adviceDetail(const std::optional<ChargeLimitStatus>& status) {
    if (!status || status->native.level == SupportLevel::unsupported) {
        return std::nullopt;
    }
    return status->native.detail;
}

std::optional<ChargeNotice> runningStatusNotice(const ChargeDaemonStatus& status, bool travelling,
                                                bool canRunFromBattery) {
    if (status.state == "error") {
        // The error is checked first and returns, so the notice about a charge above the limit
        // cannot replace it. An empty error text gets a general sentence in its place.
        return ChargeNotice{true, "The service could not apply the limit",
                            (status.lastError.empty() ? std::string("Unknown controller error.")
                                                      : status.lastError) +
                                " It fell back to normal charging."};
    }
    // The comparison is strict: with a limit of 80, a battery at 80 gives no notice and one at 92
    // does. The limit must be at least 1 because 0 means no limit. Discharging, a cut-off adapter
    // and travel mode are excluded because the message says the battery stays at its level while
    // plugged in.
    if (status.state == "active" && status.limit >= 1 && status.percent > status.limit &&
        !status.discharge && status.adapterOn != 0 && !travelling) {
        const auto percent = percentText(status.percent);
        const auto limit = percentText(status.limit);
        std::string message =
            "It got this full before the limit was in place. While plugged in, the computer runs "
            "from the adapter, so the battery stays at " +
            percent + " until you use it on battery; from then on it stops at " + limit + ".";
        if (canRunFromBattery) {
            message += " To bring it down while plugged in, tick “run from the battery” below and "
                       "press Apply.";
        }
        return ChargeNotice{
            false, "At " + percent + ", above your " + limit + " limit: charging is paused",
            std::move(message)};
    }
    return std::nullopt;
}

std::optional<ChargeNotice> changedSystemLimitNotice(const ChargeDaemonStatus& status,
                                                     bool travelling) {
    // The presence of nativeLimit is tested before it is dereferenced, so the order matters. With
    // 80 set by the service and 60 found on the battery, the notice names 60 and offers 80 again;
    // without a limit of at least 1 there is nothing to restore.
    if (!status.usesBuiltInLimit() || status.nativeEnabled != true || !status.nativeLimit ||
        *status.nativeLimit == status.limit || status.limit < 1 || travelling) {
        return std::nullopt;
    }
    // The kernel's threshold is a file anyone with root may write: the desktop's power
    // settings, a power tool such as TLP, or a command.
    return ChargeNotice{
        false, "The battery is set to " + percentText(*status.nativeLimit) + " outside Kestrin",
        "The battery's charge limit (charge_control_end_threshold) was changed by another "
        "program after Kestrin set it, such as the desktop's power settings or a power tool like "
        "TLP. The computer follows that setting; press Apply here to set " +
            percentText(status.limit) + " again."};
}

std::optional<Date> travelEnd(const ChargeConfig& config, Date now) {
    // An end equal to the current time already counts as over.
    if (config.travelUntil && config.travelUntil->secondsSince1970 > now.secondsSince1970) {
        return config.travelUntil;
    }
    return std::nullopt;
}

std::string travelText(Date end) {
    return "Travel mode: charging to 100% until " +
           TimeText::inPattern(end, QStringLiteral("MMM d, yyyy, h:mm AP"));
}

bool canRunFromBattery(const ChargeDaemonStatus& status) {
    return status.adapterKeys != false;
}

std::string limitValueText(double limit) {
    // Written as a negation so that NaN, which is not below 100, also reads as no limit, in line
    // with sliderPercent. A value of 99.9 still shows as “99%”.
    if (!(limit < 100)) {
        return "100% (no limit)";
    }
    return percentText(sliderPercent(limit));
}

bool applyEnabled(double limit, bool discharge, const ChargeConfig& config) {
    // Translates the configured 0 to the slider's 100, so a slider at its top end does not count
    // as a change when no limit is set.
    const std::int64_t configured = config.limit == 0 ? 100 : config.limit;
    return sliderPercent(limit) != configured || discharge != config.dischargeToLimit;
}

double syncedLimit(const ChargeControlState& state, const ChargeConfig& config,
                   std::int64_t ceiling) {
    // Without a limit the slider goes to the remembered ceiling, not to 100. With a ceiling of 80,
    // applyEnabled then compares 80 with 100 and offers Apply straight away.
    const std::int64_t wanted = config.limit == 0 ? ceiling : config.limit;
    return static_cast<double>(std::max(wanted, lowestSelectableLimit(state)));
}

std::array<ChargeStatusRow, 4> chargeStatusRows(const ChargeDaemonStatus& status,
                                                bool externalPowerConnected) {
    std::string service;
    if (status.state == "active") {
        service = status.chargingInhibited == 1 ? "holding the limit" : "running";
    } else {
        // Outside the active state the service's own reason is preferred, and the bare state word
        // stands in when it gives none.
        service = status.reason.empty() ? status.state : status.reason;
    }
    ChargeStatusRow control;
    if (status.usesBuiltInLimit()) {
        control = {"System limit", status.nativeEnabled == true
                                       ? percentText(status.nativeLimit.value_or(0))
                                       : std::string("off")};
    } else {
        control = {"Charging", status.chargingInhibited == 0   ? "allowed"
                               : status.chargingInhibited == 1 ? "paused by the limit"
                                                               : "unknown"};
    }
    // Only a reported 0 means that the service has cut the adapter off, and that outranks
    // externalPowerConnected; otherwise the connection flag decides.
    const std::string power = status.adapterOn != 0
                                  ? (externalPowerConnected ? "charger" : "battery")
                                  : "battery (charger cut off to drain to the limit)";
    // chargePowerRowIndex points at the power row by position, so reordering these rows means
    // changing that constant too.
    return {{
        {"Service", std::move(service)},
        std::move(control),
        {"Power", power},
        {"Updated", TimeText::inPattern(Date(status.updated), QStringLiteral("h:mm:ss AP"))},
    }};
}

std::string chargeFootnote(const ChargeDaemonStatus& status) {
    if (status.usesBuiltInLimit()) {
        return "This is the battery's own charge limit, which the kernel holds by itself. The "
               "panel's battery icon may say “Not Charging” while the limit holds; that is "
               "expected.";
    }
    return "The system's own battery-care charging is left as it is. The panel's battery icon may "
           "say “Not Charging” while the limit holds; that is expected.";
}

std::int64_t installStartLimit(std::int64_t ceiling, const ChargeControlState& state) {
    // A ceiling of 87 becomes 85 and 99 becomes 95, while 30 or 100 lies outside the range and
    // gives 80.
    const std::int64_t rounded =
        ceiling >= 50 && ceiling <= 99 ? ceiling - ceiling % chargeLimitStep : 80;
    if (state.verification() == nullptr) {
        return rounded;
    }
    // The floor is applied after rounding: a ceiling of 62 rounds to 60, and a lowest selectable
    // limit of 70 raises it to 70.
    return std::max(rounded, lowestSelectableLimit(state));
}

std::string installStartText(std::int64_t limit) {
    return "After installation the limit is set to " + percentText(limit) +
           ". Every change is listed under Quarantine › All changes.";
}

} // namespace orvane
