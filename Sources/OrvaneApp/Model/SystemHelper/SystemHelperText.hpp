#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::SystemHelperText {

// The sentences of the System Data scan, the moves to the system quarantine, installing and
// removing the system helper and the system quarantine's actions: pure functions of their
// figures, tested by tables.

// The system quarantine's folder for one move: the local time as "yyyyMMdd-HHmmss".
std::string stamp(Date now);

inline constexpr const char* unreadableScan = "The System Data scan returned nothing readable.";
// The audit detail of a successful System Data scan.
std::string scanDetail(std::size_t items, bool asAdministrator);

inline constexpr const char* auditUnavailableForMove =
    "The audit log is unavailable, so nothing was moved.";
// The first five paths of a move, joined: its audit target.
std::string moveTarget(const std::vector<std::string>& paths);
std::string moveStarted(std::size_t paths);
std::string moved(std::size_t movedCount, const std::string& quarantineRoot);
std::string moveClosed(std::size_t movedCount, std::size_t paths);
std::string refusedLine(const std::string& path, const std::string& reason);
inline constexpr const char* notMovedByHelper = "the administrator helper did not move it";
std::string snapshotDeleted(const std::string& name);
std::string snapshotFailed(const std::string& name, const std::string& message);

// Installing and removing the helper.
inline constexpr const char* auditUnavailableForInstall =
    "The audit log is unavailable, so the System Data helper was not installed.";
// Why nothing could be asked as administrator: the prompt program is missing.
inline constexpr const char* noAdministratorPrompt =
    "The administrator prompt (pkexec) is not installed.";
// Why nothing could be asked as administrator: the prompt program is there but did not start.
inline constexpr const char* administratorPromptNotStarted =
    "The administrator prompt (pkexec) could not be started.";
// The reason of a script whose password prompt was dismissed.
inline constexpr const char* cancelledReason = "cancelled at the administrator prompt";
inline constexpr const char* installed =
    "The System Data helper is installed. System clean-ups no longer ask for your password.";
// A failed installation; `reason` is the script's, when it gave one (possibly empty).
std::string notInstalled(const std::optional<std::string>& reason);
std::string removal(const std::optional<std::string>& reason);

// The system quarantine's actions on one entry.
std::string puttingBack(const std::string& original);
std::string deletingPermanently(const std::string& original);
inline constexpr const char* emptying = "Emptying the system quarantine";
inline constexpr const char* auditUnavailableForRestore =
    "The audit log is unavailable, so nothing was restored.";
inline constexpr const char* auditUnavailableForDelete =
    "The audit log is unavailable, so nothing was deleted.";
std::string restored(const std::string& original);
std::string purged(const std::string& original, std::int64_t bytes);
std::string emptied(std::int64_t bytes);
std::string restoreFailed(const std::string& original, const std::string& message);
std::string purgeFailed(const std::string& original, const std::string& message);
// The "started" audit detail of emptying: the count, then the paths it deletes.
std::string emptyStarted(const std::vector<std::string>& originals);

} // namespace orvane::SystemHelperText
