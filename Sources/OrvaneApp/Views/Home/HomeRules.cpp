/*
 * Decides, without widgets or stored state, what the Home screen shows about alerts and when the
 * recent changes are reloaded. Raw alerts are first cut down to the newest of each kind, then
 * counted for the collapsed or full list, and a kind string is split into a prefix and a key that
 * together choose the buttons. For a runaway process the key is also looked up in the process
 * samples to find a readable name. Results depend on the arguments alone, so a caller can compare
 * them between rounds.
 */
#include "OrvaneApp/Views/Home/HomeRules.hpp"

#include "OrvaneApp/Model/Live/AlertGrouping.hpp"
#include "OrvaneApp/Views/NumberText.hpp"
#include "OrvaneMetrics/Alerts/Detectors.hpp"

#include <algorithm>
#include <set>

namespace orvane {

namespace {

// A text shorter than the prefix is no error: substr clamps the length, so "disk" against "disk-"
// compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Empty text counts as blank too, since all_of holds for an empty range.
bool hasOnlyBlanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

AlertAction action(AlertActionKind kind, std::string label, std::string subject = {}) {
    return {kind, std::move(label), {}, std::move(subject)};
}

// The name a runaway alert's buttons use, and whether it names a process at all: the matching
// process's application or own name, else the name in the title.
struct RunawayName {
    std::string name;
    bool named = false;
    bool quittable = false;
};

// A matching sample decides alone: if its name is blank the result is unnamed, and the title is
// not tried. A bundle path makes the process quittable and picks the application's name over the
// process's own.
RunawayName runawayName(const SystemAlert& alert, const std::string& key,
                        const std::vector<ProcessSample>& processes) {
    const auto match =
        std::find_if(processes.begin(), processes.end(),
                     [&](const ProcessSample& p) { return p.identity.key() == key; });
    if (match != processes.end()) {
        const bool bundled = match->bundlePath.has_value();
        const std::string& name = bundled ? match->appName : match->name;
        return {name, !hasOnlyBlanks(name), bundled};
    }
    // Reached when no sample has the key. A title gives a name but no bundle, so such a process
    // can be limited but not quit.
    if (auto titled = Detectors::runawayProcessName(alert); titled && !hasOnlyBlanks(*titled)) {
        return {*titled, true, false};
    }
    return {key, false, false};
}

} // namespace

std::vector<SystemAlert> homeAlerts(const std::vector<SystemAlert>& active) {
    std::vector<SystemAlert> sorted = active;
    // Sorting must come before the filter below, which keeps the first alert it meets of a kind.
    std::stable_sort(sorted.begin(), sorted.end(), newerThan);
    std::vector<SystemAlert> kept;
    std::set<std::string> kinds;
    for (auto& alert : sorted) {
        // insert copies the kind before the alert is moved away, and its second member is false
        // for a kind already seen.
        if (kinds.insert(alert.kind).second) {
            kept.push_back(std::move(alert));
        }
    }
    return kept;
}

std::size_t shownAlertCount(std::size_t alerts, bool showAll) {
    if (showAll || alerts <= collapsedAlertCount) {
        return alerts;
    }
    return collapsedAlertCount;
}

std::optional<std::string> alertToggleLabel(std::size_t alerts, bool showAll) {
    if (alerts <= collapsedAlertCount) {
        return std::nullopt;
    }
    if (showAll) {
        return "Show fewer";
    }
    // The early return above keeps this subtraction from wrapping below zero; 5 alerts give "Show
    // 2 more".
    return "Show " + std::to_string(alerts - collapsedAlertCount) + " more";
}

std::optional<std::string> alertKey(std::string_view kind) {
    // One split at the first separator that closes a non-empty piece; empty pieces do not count.
    std::size_t start = 0;
    for (std::size_t index = 0; index < kind.size(); ++index) {
        if (kind[index] != ':') {
            continue;
        }
        // In ":runaway-cpu:812:42" the colon at 0 closes nothing and moves start to 1; the one at
        // 12 closes "runaway-cpu", so the key is "812:42". "memory-growth:" has nothing after its
        // colon and gives none.
        const bool closesPiece = index > start;
        start = index + 1;
        if (closesPiece) {
            if (start >= kind.size()) {
                return std::nullopt;
            }
            return std::string(kind.substr(start));
        }
    }
    return std::nullopt;
}

std::vector<AlertAction> alertActions(const SystemAlert& alert,
                                      const std::vector<ProcessSample>& processes) {
    const std::string& kind = alert.kind;
    const std::optional<std::string> key = alertKey(kind);
    // Without a key a runaway or growth alert matches none of the later tests and gets no buttons.
    if (startsWith(kind, "runaway-cpu") && key) {
        const RunawayName name = runawayName(alert, *key, processes);
        std::vector<AlertAction> actions;
        if (name.named) {
            AlertAction limit =
                action(AlertActionKind::limitToOneCore, "Limit to one core", name.name);
            limit.help = "A standing limit for " + name.name +
                         ": at most one core, also on every future launch. Change it under "
                         "Activity › Limits.";
            actions.push_back(std::move(limit));
        }
        // Quit is not offered for a process without a bundle; the Activity button takes its place.
        if (name.quittable) {
            actions.push_back(action(AlertActionKind::quit, "Quit " + name.name, name.name));
        } else {
            actions.push_back(action(AlertActionKind::showInActivity, "Show in Activity"));
        }
        return actions;
    }
    if (startsWith(kind, "memory-growth") && key) {
        // Here the key itself serves as label and subject, with no lookup among the processes.
        return {action(AlertActionKind::quit, "Quit " + *key, *key),
                action(AlertActionKind::showInActivity, "Show in Activity")};
    }
    if (startsWith(kind, "disk-")) {
        return {action(AlertActionKind::freeUpSpace, "Free up space")};
    }
    if (kind == "memory-pressure" || kind == "high-power") {
        return {action(AlertActionKind::showWhatIsUsingIt, "Show what is using it")};
    }
    if (kind == "thermal-sustained") {
        return {action(AlertActionKind::showTheHeat, "Show the heat")};
    }
    if (startsWith(kind, "battery") || startsWith(kind, "charge")) {
        return {action(AlertActionKind::openBattery, "Open Battery")};
    }
    return {};
}

std::string_view alertSymbol(AlertSeverity severity) {
    switch (severity) {
    case AlertSeverity::critical:
        return "exclamationmark.octagon";
    case AlertSeverity::warning:
        return "exclamationmark.triangle";
    case AlertSeverity::info:
        return "info.circle";
    }
    // Reached only by a value outside the enumerators, which is shown as information.
    return "info.circle";
}

AlertTone alertTone(AlertSeverity severity) {
    switch (severity) {
    case AlertSeverity::critical:
        return AlertTone::bad;
    case AlertSeverity::warning:
        return AlertTone::warn;
    case AlertSeverity::info:
        return AlertTone::info;
    }
    return AlertTone::info;
}

std::string changesReloadKey(const std::optional<std::string>& lastResult,
                             std::size_t quarantineCount, Date now) {
    // A clock that reads no number still gives a key; it just never changes with time.
    const long long minute = wholePart(now.secondsSince1970 / 60);
    // The bars keep the parts apart: length 1 at minute 23 and length 12 at minute 3 would
    // otherwise both read "123". A missing result and an empty one give the same key.
    return lastResult.value_or("") + "|" + std::to_string(quarantineCount) + "|" +
           std::to_string(minute);
}

} // namespace orvane
