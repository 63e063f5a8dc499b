#pragma once
// The texts of the start-up items tab: each item's title and detail line, its dialogs, and the
// tab's notices and footnote. Pure; the widgets only show what these give.

#include "OrvaneMetrics/Health/StartupItem.hpp"

#include <string>

namespace orvane {

// The name a person recognises: the entry's or unit's own name where it has one; else the
// program's (or first argument's) file name without ".app"
// unless it is a launcher such as "sh" or "env"; else the words after a reverse-domain prefix
// of the label ("com.acme.sync-agent" gives "Sync agent"); else the label itself.
std::string startupTitle(const StartupItem& item);

// "From <maker>" when the maker differs from the title, who it runs for, and when it runs,
// joined with ", " and capitalised: "From Acme, for you, at login".
std::string startupDetail(const StartupItem& item);

// Whether the item's removal stops it before its file moves: the user's own units are stopped;
// units set up for every user only when the removal stops them through the system helper;
// autostart entries never (they only run at login).
bool startupRemovalStops(const StartupItem& item, bool systemWideStopped);

// The delete button's help, and the delete dialog's title and message; the wording says
// "stops" only when the removal stops the item.
std::string startupDeleteHelp(const StartupItem& item, bool systemWideStopped);
std::string startupDeleteTitle(const StartupItem& item);
std::string startupDeleteMessage(const StartupItem& item, bool systemWideStopped);
std::string startupDeleteButton(const StartupItem& item, bool systemWideStopped);

// Switching an item on again when the service manager holds it off, otherwise off.
bool startupTurnsOn(const StartupItem& item);
std::string startupTurnButton(const StartupItem& item);
std::string startupTurnTitle(const StartupItem& item);
std::string startupTurnMessage(const StartupItem& item);
std::string startupTurnConfirm(const StartupItem& item);

// What the removal is called in the outcome sentence.
std::string startupRemovalName(const StartupItem& item);

// The notice of an empty list, for the search as typed.
std::string startupEmptyTitle(const std::string& query);
std::string startupEmptyMessage(const std::string& query);

namespace StartupItemsText {
inline constexpr const char* searchPrompt = "Search what starts at login";
inline constexpr const char* scopeAll = "All";
inline constexpr const char* scopeMine = "Only mine";
inline constexpr const char* scopeEveryUser = "For every user";
inline constexpr const char* turnedOff = "turned off";
inline constexpr const char* programGone = "its program is gone";
inline constexpr const char* moving = "Moving to the Quarantine…";
inline constexpr const char* deleteEllipsis = "Delete…";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* footnote =
    "Listed: start-up items and services, that is systemd units and autostart entries for you "
    "and for every user. Services that are part of the system are not listed.";
inline constexpr int pageSize = 50;
} // namespace StartupItemsText

} // namespace orvane
