#pragma once

#include "OrvaneApp/Model/Shell/ActionArea.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"

#include <QObject>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

class OutcomeLog;

// One clean-up action at a time (moving to and from the quarantine, deleting for good, a
// developer tool's command, the package downloads, the system quarantine): `working` while
// one runs, and `activity`, the sentence that says what runs, which the activity strip and the
// busy rows show. An action asked for meanwhile is refused with a sentence (`notBusy`), or
// waits in its owner's queue until the running one finishes. Owned by `AppModel` and handed to
// what acts; lives on the GUI thread. Screens read it; only the model's operations change it,
// and `ActionGateInjection` for tests and renders.
class ActionGate : public QObject {
    Q_OBJECT
    friend class ActionGateInjection;

    ORVANE_OBSERVED_READONLY(bool, working, Working, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<std::string>, activity, Activity, CompareEqual)

public:
    // Refusals are told in `outcomes`; `startWaiting` starts the oldest waiting action, if
    // any, and answers whether it started one.
    ActionGate(OutcomeLog& outcomes, std::function<bool()> startWaiting);

    // True when no action runs; otherwise tells `area`, which asked, that `what` has to wait,
    // and answers false. Once closed, tells why it never starts instead.
    bool notBusy(const std::string& what, ActionArea area);
    // After the product's data was uninstalled no action starts again: there is no quarantine
    // or journal left to move anything into, and opening one would bring the data back.
    void closeForGood() { closed_ = true; }
    // True unless closed for good; otherwise tells `area` that `what` changed nothing.
    bool notClosed(const std::string& what, ActionArea area);
    // An action asked for in `area` starts; `activity` says what it does.
    void begin(std::string activity, ActionArea area);
    // Where the running action was asked for; none while none runs.
    std::optional<ActionArea> askedIn() const {
        return working_ ? askedIn_ : std::optional<ActionArea>();
    }
    // The running action ended: the gate opens and what waited starts. True when something
    // started.
    bool finish();

    // What is under way beside the actions (an application that quits or uninstalls before
    // its removal), said in `activity` until `endSideActivity`, which leaves a running
    // action's sentence in place.
    void beginSideActivity(std::string activity);
    void endSideActivity();

private:
    OutcomeLog& outcomes_;
    std::function<bool()> startWaiting_;
    std::optional<ActionArea> askedIn_;
    bool closed_ = false;
};

} // namespace orvane
