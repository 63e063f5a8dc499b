#pragma once
// What the last-action banner and a row's problem line say about the outcome of clean-up
// actions.

#include "OrvaneApp/Model/Shell/LastActions.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// How an outcome is marked: all of it done is information; part of it a warning; none of it
// a failure, marked apart so that it never reads as a partial success.
enum class OutcomeTone { information, warning, failure };

// What the banner shows: nothing, the working card, or the outcome notice.
struct LastActionBannerContent {
    enum class Kind { nothing, working, outcome };
    Kind kind = Kind::nothing;
    // Outcome only.
    OutcomeTone tone = OutcomeTone::information;
    // Outcome only: the sentence and at most `shownDetails` detail lines, one per line.
    std::string message;
    // Outcome only: never tells a refusal or failure as done.
    std::string title;

    friend bool operator==(const LastActionBannerContent&,
                           const LastActionBannerContent&) = default;
};

namespace LastActionText {
inline constexpr const char* working = "Working…";
inline constexpr const char* doneTitle = "Done";
inline constexpr const char* notDoneTitle = "Not done";
inline constexpr const char* partlyDoneTitle = "Not everything was done";
inline constexpr std::size_t shownDetails = 6;
} // namespace LastActionText

// How every screen and window titles and tints an outcome: by how much of the action was done,
// never by whether its sentence has detail lines. All of it is "Done", as information; part of
// it "Not everything was done", a warning; none of it "Not done", a failure.
struct OutcomeLook {
    std::string_view title = LastActionText::doneTitle;
    OutcomeTone tone = OutcomeTone::information;

    friend bool operator==(const OutcomeLook&, const OutcomeLook&) = default;
};
OutcomeLook outcomeLook(OutcomeKind kind);

// While an action runs only the working card; otherwise the outcome when its sentence is not
// empty, titled and tinted by `outcomeLook`; otherwise nothing.
LastActionBannerContent lastActionBanner(bool working, const std::optional<std::string>& result,
                                         const std::vector<std::string>& details, OutcomeKind kind);

// A problem worded as a refusal: the text as it is when it begins with "Not ", otherwise
// "Not removed: " before it.
std::string rowProblemText(const std::string& problem);

} // namespace orvane
