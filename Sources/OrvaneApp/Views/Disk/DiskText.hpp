#pragma once
// The texts of the Disk screen's page, scan row, System Data card and space card notes.

#include "OrvaneApp/Model/Cleanup/CleanupTotals.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"
#include "OrvaneStorage/Model/ScanProgress.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

namespace DiskText {
inline constexpr const char* title = "Disk";
inline constexpr const char* readingDisk = "Reading the disk…";
inline constexpr const char* reservedForAdministrator = " is kept back for the administrator.";
inline constexpr const char* scanAgain = "Scan again";
inline constexpr const char* scanThisMac = "Scan this computer";
inline constexpr const char* scanTip =
    "Your whole home folder and the system data areas. Scanning only reads.";
inline constexpr const char* otherScansTip = "Other kinds of scan";
inline constexpr const char* menuQuick = "Quick scan: caches, developer folders, downloads";
inline constexpr const char* menuDeveloper = "Developer folders only";
inline constexpr const char* menuAITools = "AI tools only";
inline constexpr const char* menuVolume = "The whole data volume";
inline constexpr const char* initErrorTitle = "The disk cannot be looked at";
inline constexpr const char* notScannedTitle = "Not scanned yet";
inline constexpr const char* notScannedMessage =
    "Scan this computer to see what uses the space. Scanning only reads; what could go then shows "
    "up in Clean up, and nothing goes without you.";
inline constexpr const char* moveToQuarantine = "Move to quarantine";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* cancelScan = "Cancel";
inline constexpr const char* lastScan = "Last scan ";
inline constexpr const char* systemDataTitle = "What the system keeps outside the home folders";
inline constexpr const char* usedOnVolume = "Used on the volume";
inline constexpr const char* attributed = "Attributed by the scan";
inline constexpr const char* notAttributed = "Not attributed";
inline constexpr const char* notMeasurable = "not measurable";
inline constexpr const char* spaceTitle = "Where the space goes";
inline constexpr const char* scannedPrefix = "Scanned ";
inline constexpr const char* everythingElse = "Everything else";
inline constexpr const char* freeSpace = "Free";
inline constexpr const char* canGo = " can go";
inline constexpr const char* showWhatIsIn = "Show what is in ";
} // namespace DiskText

// The header's subtitle: the root volume's used and free space, what could go and what waits
// in the quarantine; "Reading the disk…" before the first sample with a root volume.
std::string diskStatusLine(const std::optional<VolumeInfo>& root, const app::CleanupTotals& totals,
                           std::int64_t quarantineBytes);

// The header's scan button: "Scan again" once the index holds scan data.
std::string scanButtonTitle(bool hasScanData);

// How the scan row names each kind: the word of the progress title, the row's button (none
// for a custom scan) and its tooltip.
std::string scanKindWord(ScanKind kind);
std::optional<std::string> scanButtonLabel(ScanKind kind);
std::optional<std::string> scanButtonTip(ScanKind kind);
// The kinds the idle scan row offers, in order.
inline constexpr ScanKind scanRowKinds[] = {ScanKind::quick, ScanKind::fullHome,
                                            ScanKind::developer, ScanKind::aiTools,
                                            ScanKind::fullVolume};

// "Full home scan in progress".
std::string scanProgressTitle(ScanKind kind);
// "12,345 items read in 3 s, 2 folders unreadable so far. Scanning only reads."; `grouped`
// writes the item count with the locale's grouping.
std::string scanProgressDetail(const ScanProgress& progress, const std::string& groupedItems);

// A System Data part's figure: its size, or "not measurable" without one.
std::string systemDataValue(const std::optional<std::int64_t>& bytes);

// The space card's notes, or none when there is nothing to say.
// The space card's note; which folders and why is the notice's to say.
std::optional<std::string> unreadableNote(std::int64_t folders);
std::optional<std::string> snapshotsNote(std::size_t snapshots);

// A legend item's "1.2 GB can go", or none below one byte.
std::optional<std::string> canGoText(std::int64_t bytes);

// How long ago something happened, `seconds` before now, in the named style of relative
// dates ("now", "5 minutes ago", "yesterday", "3 days ago").
std::string relativeTime(double seconds);

// A whole number with the user's locale's digit grouping ("12,345").
std::string groupedNumber(std::int64_t value);

// "~/…" for a path inside `home`, the path itself otherwise (also for `home` itself).
std::string tildePath(const std::string& path, const std::string& home);

} // namespace orvane
