/*
 * Holds a working flag and an activity sentence that `begin` sets and `finish` clears, and turns
 * refusals into problems told in `outcomes_`.
 */
#include "OrvaneApp/Model/Shell/ActionGate.hpp"

#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"

#include <utility>

namespace orvane {

ActionGate::ActionGate(OutcomeLog& outcomes, std::function<bool()> startWaiting)
    : outcomes_(outcomes), startWaiting_(std::move(startWaiting)) {}

bool ActionGate::notBusy(const std::string& what, ActionArea area) {
    // Checked first, so a closed gate gives one reason even while an action still runs.
    if (!notClosed(what, area)) {
        return false;
    }
    if (!working_) {
        return true;
    }
    outcomes_.tellProblem(area, RemovalText::hasToWait(what));
    return false;
}

bool ActionGate::notClosed(const std::string& what, ActionArea area) {
    if (closed_) {
        outcomes_.tellProblem(area, RemovalText::dataRemoved(what));
    }
    return !closed_;
}

void ActionGate::begin(std::string activity, ActionArea area) {
    askedIn_ = area;
    setActivity(std::move(activity));
    setWorking(true);
}

bool ActionGate::finish() {
    setWorking(false);
    setActivity(std::nullopt);
    // Comes last: an action started here may call `begin`, whose flag and sentence would be wiped
    // by clearing afterwards.
    return startWaiting_();
}

void ActionGate::beginSideActivity(std::string activity) {
    setActivity(std::move(activity));
}

void ActionGate::endSideActivity() {
    // While an action runs, the sentence stays until `finish` clears it.
    if (!working_) {
        setActivity(std::nullopt);
    }
}

} // namespace orvane
