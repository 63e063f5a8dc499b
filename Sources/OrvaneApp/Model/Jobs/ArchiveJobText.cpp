/*
 * Builds the sentences an archive job shows and logs, from the job's paths and its per-item
 * results. No state is kept and nothing is read from disk, so the functions may be called in any
 * order and give the same text for the same arguments. The final sentence is put together from
 * byte totals, a percentage that may be left out, and optional endings for a stop and for items
 * that failed. The detail lines below it are chosen separately.
 */
#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/Joined.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace orvane::ArchiveJobText {

namespace {

// A negative count is shown as zero bytes.
std::string shownBytes(std::int64_t count) {
    return Format::bytes(std::max<std::int64_t>(count, 0));
}

} // namespace

std::string jobTarget(const std::vector<std::string>& paths) {
    return joined(paths, ", ", 5);
}

std::vector<std::string> distinct(const std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    // The views point into the strings of `paths`, which stay unchanged for the whole call, so no
    // path is copied just to be compared.
    std::set<std::string_view> seen;
    for (const auto& path : paths) {
        if (seen.insert(path).second) {
            kept.push_back(path);
        }
    }
    return kept;
}

// Only the last component is shown, so /a/log and /b/log give lines that begin alike.
std::string line(std::string_view path, std::string_view reason) {
    return PathUtil::lastComponent(path) + ": " + std::string(reason);
}

std::string smaller(std::int64_t before, std::int64_t after) {
    // The first test also keeps the division below from dividing by zero.
    if (before < 1 || after >= before) {
        return "";
    }
    // std::round rounds half away from zero, as the percentage wants.
    const auto percent = static_cast<std::int64_t>(
        std::round(static_cast<double>(before - after) / static_cast<double>(before) * 100.0));
    // 1000 to 250 gives 75; 1000 to 996 gives 0.4, rounds to 0 and is left out; 1000 to 4 gives
    // 99.6 and reads as 100%.
    if (percent < 1) {
        return "";
    }
    return " (" + std::to_string(percent) + "% smaller)";
}

std::string finalMessage(const std::vector<ArchivedItem>& results, bool stopped,
                         std::size_t detailCount) {
    // With no result the text ends here, and `detailCount` is not mentioned.
    if (results.empty()) {
        return stopped ? "Stopped. Nothing was archived and nothing was removed."
                       : "Nothing was archived; everything is as it was.";
    }
    std::int64_t before = 0;
    std::int64_t after = 0;
    for (const auto& result : results) {
        before += result.before;
        after += result.after;
    }
    std::string message;
    if (results.size() == 1) {
        const auto& only = results.front();
        message = "Archived \u201c" + only.root + "\u201d into " + only.archiveName + ": " +
                  shownBytes(before) + " packed into " + shownBytes(after) +
                  smaller(before, after) + ".";
        if (only.removedOriginal) {
            message += " Every file was checked against the archive, then the original was "
                       "removed. Open the archive to extract it.";
        }
    } else {
        message = "Archived " + std::to_string(results.size()) + " items: " + shownBytes(before) +
                  " packed into " + shownBytes(after) + smaller(before, after) + ".";
    }
    if (stopped) {
        message += " Stopped before the rest; those are as they were.";
    }
    if (detailCount > 0) {
        message += " " + std::to_string(detailCount) + " could not be archived (details below).";
    }
    return message;
}

std::string waitingForQuit(std::string_view names) {
    return "Not archived yet: waiting for " + std::string(names) + " to quit\u2026";
}

std::string didNotQuit(std::string_view names, bool forced) {
    return "Not archived: " + std::string(names) + " did not quit" +
           (forced ? "." : ". Force quit stops it without asking; unsaved work in it is lost.");
}

std::vector<std::string> shownDetails(const std::vector<std::string>& problems,
                                      const std::vector<std::string>& putBack,
                                      std::size_t maxShown) {
    // The smaller of the two counts keeps the end iterator inside `problems`. With 12 problems, a
    // limit of 10 and 2 sentences in `putBack`, 12 lines result.
    std::vector<std::string> shown(
        problems.begin(),
        problems.begin() + static_cast<std::ptrdiff_t>(std::min(problems.size(), maxShown)));
    shown.insert(shown.end(), putBack.begin(), putBack.end());
    return shown;
}

} // namespace orvane::ArchiveJobText
