#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"

#include <algorithm>

namespace orvane {

OutcomeLook outcomeLook(bool failed, bool hasDetails) {
    if (!failed) {
        return {LastActionText::doneTitle, false};
    }
    return {hasDetails ? LastActionText::partlyDoneTitle : LastActionText::notDoneTitle, true};
}

LastActionBannerContent lastActionBanner(bool working, const std::optional<std::string>& result,
                                         const std::vector<std::string>& details, bool failed) {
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
    const OutcomeLook look = outcomeLook(failed, !details.empty());
    return {LastActionBannerContent::Kind::outcome, look.warning, message, std::string(look.title)};
}

std::string rowProblemText(const std::string& problem) {
    if (problem.starts_with("Not ")) {
        return problem;
    }
    return "Not removed: " + problem;
}

} // namespace orvane
