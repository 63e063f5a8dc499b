/*
 * Gathers the shell's fixed wording and default window size as inline constants.
 */
#pragma once
// The application's window, menu and command texts.

namespace orvane::ShellText {

inline constexpr const char* windowTitle = "Kestrin";
inline constexpr int defaultWidth = 1200;
inline constexpr int defaultHeight = 800;
inline constexpr const char* goMenu = "Go";
inline constexpr const char* checkForUpdates = "Check for Updates…";
inline constexpr const char* revertAllPolicies = "Revert All Process Policies";
inline constexpr const char* closeWindow = "Close Window";
// SectionView reads this with fromLatin1, so it should stay plain ASCII.
inline constexpr const char* placeholder = "This screen is not built yet.";

} // namespace orvane::ShellText
