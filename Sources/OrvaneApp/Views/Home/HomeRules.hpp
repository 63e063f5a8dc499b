#pragma once
// The Home screen's rules: which alerts the "Needs attention" card lists, in which order and
// how many, the buttons each alert offers, and when the recent changes are read again.

#include "OrvaneApp/Model/Shell/AppSection.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Newest first (alerts of one instant keep their order), then only the newest of each kind.
std::vector<SystemAlert> homeAlerts(const std::vector<SystemAlert>& active);

// Collapsed, the card lists this many alerts when it has more.
inline constexpr std::size_t collapsedAlertCount = 3;
// How many of `alerts` alerts the card lists.
std::size_t shownAlertCount(std::size_t alerts, bool showAll);
// The toggle under the list: none below four alerts, "Show fewer" while all are listed,
// otherwise "Show 2 more".
std::optional<std::string> alertToggleLabel(std::size_t alerts, bool showAll);

// The subject of an alert's kind: what follows the first ":" that ends a non-empty piece, when
// something non-empty follows ("runaway-cpu:812:42" gives "812:42"); none otherwise.
std::optional<std::string> alertKey(std::string_view kind);

// What one button of an alert row does.
enum class AlertActionKind {
    limitToOneCore,    // a standing limit of 100 % for `subject`, then the alert is dismissed
    quit,              // asks the application `subject` to quit
    showInActivity,    // the Activity screen on its first tab
    freeUpSpace,       // the Clean up screen on its first tab
    showWhatIsUsingIt, // the Activity screen on its first tab
    showTheHeat,       // the Health screen
    openBattery,       // the Battery screen
};

struct AlertAction {
    AlertActionKind kind;
    std::string label;
    // The tooltip; empty for none.
    std::string help;
    // The process or application a limit or a quit is for; empty for the other kinds.
    std::string subject;

    friend bool operator==(const AlertAction&, const AlertAction&) = default;
};

// The buttons an alert offers before "Dismiss", in order, chosen by its kind. A limit is
// offered only for a process that has a name (a match in `processes` or the alert's title): a
// bare process key names no application, so a rule stored under it would limit nothing.
std::vector<AlertAction> alertActions(const SystemAlert& alert,
                                      const std::vector<ProcessSample>& processes);

// The symbol and tone of an alert's severity.
enum class AlertTone { bad, warn, info };
std::string_view alertSymbol(AlertSeverity severity);
AlertTone alertTone(AlertSeverity severity);

// The identity of a load of the recent changes: the last storage result, the quarantine's
// length and the minute; a different identity reads the action log again.
std::string changesReloadKey(const std::optional<std::string>& lastResult,
                             std::size_t quarantineCount, Date now);
inline constexpr std::int64_t recentChangesLimit = 300;
inline constexpr int recentChangeDays = 3;
inline constexpr std::size_t recentLinesShown = 5;

} // namespace orvane
