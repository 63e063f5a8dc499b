#pragma once

#include "OrvaneApp/Model/Shell/LastActions.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The one way the application tells how a user's action ended: each area, the screen or window
// that asked, keeps its last outcome (`lastActions`), which only that screen shows until a newer
// action asked there replaces it or the user dismisses it, and the newest sentence of any area
// is the log of this run (`lastActionMessage`). Owned by `AppModel` and handed to what tells; lives
// on the GUI thread. Screens read it and dismiss; only the model's operations tell.
class OutcomeLog : public QObject {
    Q_OBJECT

    ORVANE_OBSERVED_READONLY(std::optional<std::string>, lastActionMessage, LastActionMessage,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(LastActions, lastActions, LastActions, CompareEqual)

public:
    // `message` is the outcome of the user's last action in `area`, replacing the area's
    // earlier one, and the newest sentence of any area.
    void tell(ActionArea area, const std::string& message, std::vector<std::string> details = {});
    // The same for an action that was refused or failed: nothing of it was done.
    void tellProblem(ActionArea area, const std::string& message,
                     std::vector<std::string> details = {});
    // An outcome of the given kind: all, part or nothing of the action was done.
    void tellOutcome(ActionArea area, const std::string& message, std::vector<std::string> details,
                     OutcomeKind kind);
    // A sentence of a job that keeps its outcome in its own state (archive, compression): it
    // is only the newest of the run, no area's.
    void tellNewest(const std::string& message);
    // The user has read the area's outcome: its screens show none until the next action, and
    // the run's newest sentence is gone when it was that one.
    void dismiss(ActionArea area);

    // The area's outcome, its sentence and its detail lines; none (empty) when it has none.
    const LastAction* of(ActionArea area) const { return lastActions_.of(area); }
    std::optional<std::string> messageOf(ActionArea area) const {
        return lastActions_.messageOf(area);
    }
    std::vector<std::string> detailsOf(ActionArea area) const;
    // Whether any part of the area's outcome was refused or failed; false without one.
    bool failed(ActionArea area) const;
};

} // namespace orvane
