#pragma once
// The Full Disk Access sheet's texts. Here the access counts as granted (the system has no
// such permission), so the sheet only shows where the model still asks for it.

#include <array>

namespace orvane::FullDiskAccessText {

inline constexpr const char* title = "Turn on Full Disk Access";
inline constexpr const char* explanation =
    "Kestrin needs one permission to look at your whole disk. Without it, the system asks about "
    "Desktop, Documents, Downloads, Mail and every other protected folder one by one, so Kestrin "
    "leaves those folders out.";
// Words between double asterisks are shown in bold.
inline constexpr std::array<const char*, 3> steps{
    "Click **Open Settings**. It opens at the Full Disk Access list.",
    "Switch on **Kestrin**. If it is missing, add it with the + button from Applications.",
    "Come back here. This window closes by itself and the scan picks up the folders it skipped.",
};
inline constexpr const char* privacyNote =
    "Nothing leaves your computer because of this permission: it only lets Kestrin read file "
    "names, sizes and dates in those folders.";
inline constexpr const char* continueWithout = "Continue without";
inline constexpr const char* openSettings = "Open Settings";

} // namespace orvane::FullDiskAccessText
