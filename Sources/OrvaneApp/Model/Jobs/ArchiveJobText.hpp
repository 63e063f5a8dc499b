#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The sentences of the archive job and of the quit requests for the processes that keep an
// item from being archived. Pure functions.
namespace orvane::ArchiveJobText {

inline constexpr const char* nothingToArchive = "Nothing to archive.";
inline constexpr const char* hasToWait =
    "Archiving has to wait: the previous archive is still being written.";
inline constexpr const char* auditUnwritable =
    "Archiving did not start: the action log cannot be written, so nothing was changed.";
inline constexpr const char* quitAuditUnwritable =
    "Not archived: the action log cannot be written, so nothing was asked to quit.";

// The audit target of a job: its first five paths joined with ", ".
std::string jobTarget(const std::vector<std::string>& paths);

// The paths in their first order, each once.
std::vector<std::string> distinct(const std::vector<std::string>& paths);

// One item's line: its last path component, ": " and the reason.
std::string line(std::string_view path, std::string_view reason);

// " (75% smaller)", or "" when packing gained less than half a percent or there was nothing.
std::string smaller(std::int64_t before, std::int64_t after);

// What one archived item contributes to the final message.
struct ArchivedItem {
    // The item's name (the manifest's root) and the archive file's name.
    std::string root;
    std::string archiveName;
    std::int64_t before = 0;
    std::int64_t after = 0;
    bool removedOriginal = false;
};

// The job's final sentence. `detailCount` counts every detail line, also those beyond the
// ones shown.
std::string finalMessage(const std::vector<ArchivedItem>& results, bool stopped,
                         std::size_t detailCount);

// The detail lines shown under the final sentence: the first `maxShown` of `problems`, then
// every sentence of `putBack` (what interrupted runs had left hidden, back now), which tells
// no failure and is never cut.
std::vector<std::string> shownDetails(const std::vector<std::string>& problems,
                                      const std::vector<std::string>& putBack,
                                      std::size_t maxShown);

// Row texts of an item whose holders were asked to quit.
std::string waitingForQuit(std::string_view names);
std::string didNotQuit(std::string_view names, bool forced);

} // namespace orvane::ArchiveJobText
