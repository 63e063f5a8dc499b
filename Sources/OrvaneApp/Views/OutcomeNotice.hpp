#pragma once
// The notice that tells an action's outcome on the screen that asked for it, titled by the one
// rule every screen and window shares ("Done", "Not everything was done", "Not done").

#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Model/Shell/LastActions.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"

#include <functional>
#include <optional>

namespace orvane {

class OutcomeLog;

// The notice kind that marks an outcome of `tone`.
design::NoticeKind noticeKind(OutcomeTone tone);

// The sentence with at most six of its detail lines, titled and tinted by whether any part
// failed; `dismiss` clears the outcome.
design::NoticeView::Content outcomeNotice(const LastAction& outcome, std::function<void()> dismiss);

// The notice of the area's outcome, dismissed into `outcomes`; none while the area has none.
std::optional<design::NoticeView::Content> areaOutcomeNotice(OutcomeLog& outcomes, ActionArea area);

} // namespace orvane
