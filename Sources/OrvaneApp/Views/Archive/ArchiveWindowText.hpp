#pragma once
// The texts of the archive windows: the job window's heading, progress line and bar, and the
// document window's summary, origin, guidance, progress and conflict texts.

#include "OrvaneApp/Model/Jobs/ArchiveState.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

namespace ArchiveWindowText {
inline constexpr const char* archive = "Archive";
inline constexpr const char* stop = "Stop";
inline constexpr const char* stopping = "Stopping…";
inline constexpr const char* showInFinder = "Show in the file manager";
inline constexpr const char* done = "Done";
inline constexpr const char* close = "Close";
inline constexpr const char* reading = "Reading the table of contents…";
inline constexpr const char* cannotOpen = "This archive cannot be opened";
inline constexpr const char* extractSelected = "Extract selected";
inline constexpr const char* extractAll = "Extract all";
inline constexpr const char* replace = "Replace with archived";
inline constexpr const char* keep = "Keep the ones there";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* puttingInPlace = "Putting the files in place…";
} // namespace ArchiveWindowText

// The job window's heading: "Archiving “Photos” (3 of 5)", or "Archive".
std::string archiveJobTitle(const ArchiveState& state);
// The job window's progress line for the phase.
std::string archiveJobDetail(const ArchiveState& state);
// The bar's fraction while writing or checking with a known total; none (indeterminate)
// otherwise.
std::optional<double> archiveJobFraction(const ArchiveState& state);

// "1,204 files in 37 folders, 2.4 GB packed into 1.1 GB (54% smaller)".
std::string archiveSummary(const ZrkArchive::Manifest& manifest, std::int64_t archiveBytes);
// "Archived <date> from ~/Pictures/Trip"; `date` is the written date.
std::string archiveOrigin(const ZrkArchive::Manifest& manifest, const std::string& date,
                          const std::string& home);
// The guidance beside the extract buttons: the notice, the selection, or how extracting works.
std::string archiveGuidance(const std::optional<std::string>& notice, std::size_t selected,
                            std::int64_t selectedBytes, const std::string& root);
// The extraction's progress line.
std::string extractionProgress(ZrkArchive::Phase phase, std::int64_t done, std::int64_t total);
std::string conflictTitle(std::size_t count);
std::string conflictMessage(const ZrkArchive::Prepared& prepared);

} // namespace orvane
