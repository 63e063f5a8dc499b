#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"

#include <algorithm>

namespace orvane {

LastActionBannerContent lastActionBanner(bool working, const std::optional<std::string>& result,
                                         const std::vector<std::string>& details, bool problem) {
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
    const char* title = problem            ? LastActionText::notDoneTitle
                        : !details.empty() ? LastActionText::partlyDoneTitle
                                           : LastActionText::title;
    return {LastActionBannerContent::Kind::outcome, problem || !details.empty(), message, title};
}

std::string rowProblemText(const std::string& problem) {
    if (problem.starts_with("Not ")) {
        return problem;
    }
    return "Not removed: " + problem;
}

} // namespace orvane
