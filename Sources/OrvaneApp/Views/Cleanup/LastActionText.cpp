#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"

#include <algorithm>

namespace orvane {

OutcomeLook outcomeLook(OutcomeKind kind) {
    switch (kind) {
    case OutcomeKind::done:
        break;
    case OutcomeKind::partlyDone:
        return {LastActionText::partlyDoneTitle, true};
    case OutcomeKind::notDone:
        return {LastActionText::notDoneTitle, true};
    }
    return {LastActionText::doneTitle, false};
}

LastActionBannerContent lastActionBanner(bool working, const std::optional<std::string>& result,
                                         const std::vector<std::string>& details,
                                         OutcomeKind kind) {
    if (working) {
        return {LastActionBannerContent::Kind::working, false, {}, {}};
    }
    if (!result || result->empty()) {
        return {};
    }
    std::string message = *result;
    const std::size_t shown = std::min(details.size(), LastActionText::shownDetails);
    for (std::size_t line = 0; line < shown; ++line) {
        message += "\n" + details[line];
    }
    const OutcomeLook look = outcomeLook(kind);
    return {LastActionBannerContent::Kind::outcome, look.warning, message, std::string(look.title)};
}

std::string rowProblemText(const std::string& problem) {
    if (problem.starts_with("Not ")) {
        return problem;
    }
    return "Not removed: " + problem;
}

} // namespace orvane
