#pragma once

#include "OrvaneApp/Model/Shell/ActionArea.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <string>
#include <vector>

namespace orvane {

// A removal of chosen paths waiting for the running clean-up action.
struct PathRemoval {
    std::vector<std::string> paths;
    // The words that name the removal.
    std::string what;
    // When the user asked for it: its confirmation dates from then.
    Date confirmedAt;
    // The area whose screen tells the outcome.
    ActionArea area = ActionArea::disk;

    friend bool operator==(const PathRemoval&, const PathRemoval&) = default;
};

} // namespace orvane
