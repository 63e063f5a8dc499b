#pragma once
// The uninstall sheet's texts: the question about the quarantine, the plan's numbered lines,
// the notice after a run that removed nothing, and the lines of the report after a run that
// left something behind (the application then stays open until the user has read it).

#include "OrvaneStorage/Uninstall/Uninstaller.hpp"

#include <string>
#include <vector>

namespace orvane::UninstallText {

inline constexpr const char* title = "Uninstall Kestrin";
inline constexpr const char* intro =
    "Items you deleted with Kestrin are still in its quarantine. Choose what happens to them:";
inline constexpr const char* quarantine = "Quarantine";
inline constexpr const char* restore = "Put everything back where it was";
inline constexpr const char* deleteForGood = "Delete it for good and free the space";
inline constexpr const char* whatWillHappen = "What will happen";
inline constexpr const char* administratorNote =
    "The system will ask for an administrator password once, to remove the background services.";
inline constexpr const char* nothingRemoved = "Nothing was removed";
inline constexpr const char* promptCancelled = "The administrator prompt was cancelled.";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* uninstall = "Uninstall";
inline constexpr const char* uninstalling = "Uninstalling…";
inline constexpr const char* reportTitle = "Kestrin was uninstalled, with problems";
inline constexpr const char* quit = "Quit Kestrin";

// "1.", "2.", …
std::string stepNumber(std::size_t index);
// What a run that left something behind did and did not do, one sentence a line: each item
// that could not go back with why, the folder that keeps them, and each path removed. Paths
// in `home` are written from "~".
std::vector<std::string> reportLines(const Uninstaller::Report& report, const std::string& home);

} // namespace orvane::UninstallText
