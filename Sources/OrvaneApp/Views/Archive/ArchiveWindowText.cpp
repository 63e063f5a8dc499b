/*
 * Turns the job state, a manifest, a selection or a set of conflicts into the sentences and the
 * bar fraction that the archive windows show. The functions keep no state and work only from their
 * arguments. The job's heading, progress line and bar all read the same ArchiveState, and the line
 * and the bar use the same test for a known total, so they change together.
 */
#include "OrvaneApp/Views/Archive/ArchiveWindowText.hpp"

#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

namespace {

// A negative byte count is shown as zero.
std::string size(std::int64_t bytes) {
    return Format::bytes(std::max<std::int64_t>(bytes, 0));
}

// Adds a plain "s" for every count but 1, so 0 gives "0 files" and 1 gives "1 file". It suits only
// words with that plural.
std::string counted(std::int64_t count, const char* word) {
    return groupedNumber(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

// The index counts from zero: index 2 with count 5 reads "(3 of 5)". A single archive gets no
// counter.
std::string archiveJobTitle(const ArchiveState& state) {
    if (!state.working || !state.current) {
        return ArchiveWindowText::archive;
    }
    std::string title = "Archiving “" + *state.current + "”";
    if (state.count >= 2) {
        title +=
            " (" + std::to_string(state.index + 1) + " of " + std::to_string(state.count) + ")";
    }
    return title;
}

// Without a known total, writing and checking fall back to a line with no numbers, which avoids
// "of 0".
std::string archiveJobDetail(const ArchiveState& state) {
    if (!state.phase) {
        return "Starting…";
    }
    switch (*state.phase) {
    case ZrkArchive::Phase::scanning:
        return "Listing what is inside…";
    case ZrkArchive::Phase::writing:
        return state.total < 1 ? "Packing…"
                               : "Packing " + size(state.done) + " of " + size(state.total);
    case ZrkArchive::Phase::checking:
        return state.total < 1 ? "Checking against the original…"
                               : "Checking " + size(state.done) + " of " + size(state.total) +
                                     " against the original";
    case ZrkArchive::Phase::removing:
        return "Removing the original…";
    case ZrkArchive::Phase::extracting:
        return "Starting…";
    }
    return "Starting…";
}

// A total below 1 returns before the division. Otherwise 30 of 120 gives 0.25, and a done count
// that overshoots the total is held at 1.0.
std::optional<double> archiveJobFraction(const ArchiveState& state) {
    if (!state.phase || state.total < 1 ||
        (*state.phase != ZrkArchive::Phase::writing &&
         *state.phase != ZrkArchive::Phase::checking)) {
        return std::nullopt;
    }
    return std::clamp(static_cast<double>(state.done) / static_cast<double>(state.total), 0.0, 1.0);
}

std::string archiveSummary(const ZrkArchive::Manifest& manifest, std::int64_t archiveBytes) {
    const std::string counts = manifest.isFolder ? counted(manifest.files, "file") + " in " +
                                                       counted(manifest.folders, "folder")
                                                 : "1 file";
    // The last part is appended as it comes, so it has to bring its own leading space.
    return counts + ", " + Format::bytes(manifest.bytes) + " packed into " +
           Format::bytes(archiveBytes) + ArchiveJobText::smaller(manifest.bytes, archiveBytes);
}

std::string archiveOrigin(const ZrkArchive::Manifest& manifest, const std::string& date,
                          const std::string& home) {
    return "Archived " + date + " from " + tildePath(manifest.originalPath, home);
}

// A notice wins over the selection, and the selection over the general help.
std::string archiveGuidance(const std::optional<std::string>& notice, std::size_t selected,
                            std::int64_t selectedBytes, const std::string& root) {
    if (notice) {
        return *notice;
    }
    if (selected > 0) {
        return std::to_string(selected) + " item" + (selected == 1 ? "" : "s") + " selected, " +
               Format::bytes(selectedBytes) + ". They are extracted next to the archive, into “" +
               root + "”.";
    }
    return "Select files or folders to extract only those; the archive stays. Extract all puts “" +
           root + "” back and deletes the archive.";
}

// Bytes are shown only while extracting with a known total; every other case reads as putting the
// files in place.
std::string extractionProgress(ZrkArchive::Phase phase, std::int64_t done, std::int64_t total) {
    if (phase == ZrkArchive::Phase::extracting && total >= 1) {
        return "Extracting " + size(done) + " of " + Format::bytes(total);
    }
    return ArchiveWindowText::puttingInPlace;
}

std::string conflictTitle(std::size_t count) {
    return count == 1
               ? "A different file with this name is already there"
               : std::to_string(count) + " different files with these names are already there";
}

// Names at most four files by their last path component and counts the rest: six conflicts give
// four names and " and 2 more", while exactly four give no ending.
std::string conflictMessage(const ZrkArchive::Prepared& prepared) {
    std::string list;
    const std::size_t shown = std::min<std::size_t>(prepared.conflicts.size(), 4);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& conflict = prepared.conflicts[i];
        list += (i == 0 ? "" : ", ") + std::string("“") + PathUtil::lastComponent(conflict.path) +
                "” (" + conflict.reason + ")";
    }
    const std::string rest = prepared.conflicts.size() > 4
                                 ? " and " + std::to_string(prepared.conflicts.size() - 4) + " more"
                                 : "";
    return "Next to the archive, in “" + prepared.manifest.root + "”: " + list + rest +
           ". Replace them with the archived copies, or keep the ones there? Everything else is "
           "extracted either way.";
}

} // namespace orvane
