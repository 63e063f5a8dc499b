/*
 * Turns the outcome of an action into plain values that a view can show, without touching any
 * widget. lastActionBanner picks the content and takes its title and tone from outcomeLook.
 */
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"

#include <algorithm>

namespace orvane {

OutcomeLook outcomeLook(OutcomeKind kind) {
    switch (kind) {
    case OutcomeKind::done:
        break;
    case OutcomeKind::partlyDone:
        return {LastActionText::partlyDoneTitle, OutcomeTone::warning};
    case OutcomeKind::notDone:
        return {LastActionText::notDoneTitle, OutcomeTone::failure};
    }
    return {LastActionText::doneTitle, OutcomeTone::information};
}

LastActionBannerContent lastActionBanner(bool working, const std::optional<std::string>& result,
                                         const std::vector<std::string>& details,
                                         OutcomeKind kind) {
    if (working) {
        return {LastActionBannerContent::Kind::working, OutcomeTone::information, {}, {}};
    }
    if (!result || result->empty()) {
        return {};
    }
    std::string message = *result;
    // Details past the limit are dropped without a mark: nine details give the sentence and six
    // lines, and three are left out.
    const std::size_t shown = std::min(details.size(), LastActionText::shownDetails);
    for (std::size_t line = 0; line < shown; ++line) {
        message += "\n" + details[line];
    }
    const OutcomeLook look = outcomeLook(kind);
    return {LastActionBannerContent::Kind::outcome, look.tone, message, std::string(look.title)};
}

std::string rowProblemText(const std::string& problem) {
    // The space matters: "Nothing was found" does not count as a refusal and becomes "Not removed:
    // Nothing was found".
    if (problem.starts_with("Not ")) {
        return problem;
    }
    return "Not removed: " + problem;
}

} // namespace orvane
