#pragma once

#include <string>
#include <vector>

namespace orvane {

// What an installed application is, a few facts about it and whether it can go, in English
// sentences shown as they are.
struct AppDescription {
    // "Application", "Background helper", "Part of the system" or the kind of a known helper.
    std::string kind;
    std::string what;
    std::vector<std::string> facts;
    std::string removal;

    friend bool operator==(const AppDescription&, const AppDescription&) = default;
};

} // namespace orvane
