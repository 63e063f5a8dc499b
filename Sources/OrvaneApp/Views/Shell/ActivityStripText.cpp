/*
 * Builds the card of the running-jobs strip from the job states and works out where it sits.
 * activityStrip takes the first source that applies and lets it supply the whole card, so text
 * from two jobs is not mixed. The card builders word the title, use archiveDetail or joined for
 * the detail line, and set a fraction only when there is an amount to measure. The functions keep
 * no state between calls.
 */
#include "OrvaneApp/Views/Shell/ActivityStripText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <QLocale>
#include <algorithm>

namespace orvane {

namespace {

// A negative done counts as 0 and a done beyond total as 1, so ratio(150, 100) is 1.0. Callers
// check total first, because 0 / 0 is NaN and clamp would let it through.
double ratio(std::int64_t done, std::int64_t total) {
    return std::clamp(static_cast<double>(std::max<std::int64_t>(done, 0)) /
                          static_cast<double>(total),
                      0.0, 1.0);
}

std::string grouped(int number) {
    return QLocale().toString(number).toStdString();
}

// Dereferences current, so the caller must have checked it. The index counts from zero: index 1
// with count 3 adds ", 2 of 3" to the title, and a lone archive gets no position.
StripContent archiveCard(const ArchiveState& archive) {
    std::string title = "Archiving “" + *archive.current + "”";
    if (archive.count >= 2) {
        title += ", " + std::to_string(archive.index + 1) + " of " + std::to_string(archive.count);
    }
    std::optional<double> fraction;
    // An empty phase equals neither value, so it draws no bar, just like the phases not named
    // here.
    if (archive.total >= 1 && (archive.phase == ZrkArchive::Phase::writing ||
                               archive.phase == ZrkArchive::Phase::checking)) {
        fraction = ratio(archive.done, archive.total);
    }
    return {StripJob::archive, std::move(title), archiveDetail(archive), fraction};
}

StripContent compressionCard(const CompressState& compress) {
    std::string title = std::string(compress.undoing ? "Uncompressing" : "Compressing") + " “" +
                        *compress.current + "”";
    // With 5 items and 2 done the title ends ", 3 of 5", the item being worked on.
    if (compress.total >= 2) {
        // The last item never reads beyond the job's length.
        const int position = std::min(compress.total, compress.done + 1);
        title += ", " + std::to_string(position) + " of " + std::to_string(compress.total);
    }
    std::optional<std::string> files;
    if (compress.filesTotal >= 2) {
        files = "file " + grouped(compress.filesDone) + " of " + grouped(compress.filesTotal);
    }
    std::optional<std::string> freed;
    if (!compress.undoing && compress.savedSoFar >= 1) {
        freed = Format::bytes(compress.savedSoFar) + " freed so far";
    }
    std::optional<double> fraction;
    // Whole items drive the bar when there are several; a single item falls back to its file
    // count, and one item with fewer than two files gets no bar.
    if (compress.total >= 2) {
        fraction = ratio(compress.done, compress.total);
    } else if (compress.filesTotal >= 2) {
        fraction = ratio(compress.filesDone, compress.filesTotal);
    }
    return {StripJob::compression, std::move(title), joined({files, freed}), fraction};
}

} // namespace

std::optional<StripContent> activityStrip(const ArchiveState& archive,
                                          const CompressState& compress,
                                          const std::optional<std::string>& activity,
                                          std::size_t waiting) {
    // A job that is working but has no current name falls through to the next source. Both card
    // builders dereference the name and rely on these checks.
    if (archive.working && archive.current) {
        return archiveCard(archive);
    }
    if (compress.working && compress.current) {
        return compressionCard(compress);
    }
    if (activity) {
        std::optional<std::string> detail;
        if (waiting >= 1) {
            detail = std::to_string(waiting) + " more waiting";
        }
        return StripContent{StripJob::activity, *activity, detail, std::nullopt};
    }
    return std::nullopt;
}

// The writing phase says nothing until the total is known, which avoids a "packing" line with an
// empty total, while checking still shows its bare word.
std::optional<std::string> archiveDetail(const ArchiveState& archive) {
    const auto of = [&] {
        return Format::bytes(archive.done) + " of " + Format::bytes(archive.total);
    };
    if (!archive.phase) {
        return std::nullopt;
    }
    switch (*archive.phase) {
    case ZrkArchive::Phase::scanning:
        return "listing";
    case ZrkArchive::Phase::writing:
        if (archive.total >= 1) {
            return "packing " + of();
        }
        return std::nullopt;
    case ZrkArchive::Phase::checking:
        if (archive.total >= 1) {
            return "checking " + of();
        }
        return "checking";
    case ZrkArchive::Phase::removing:
        return "removing the original";
    case ZrkArchive::Phase::extracting:
        return std::nullopt;
    }
    return std::nullopt;
}

// The text stays unset until the first present part, so separators fall only between parts:
// {nothing, "2 MB"} gives "2 MB".
std::optional<std::string> joined(const std::vector<std::optional<std::string>>& parts) {
    std::optional<std::string> text;
    for (const auto& part : parts) {
        if (!part) {
            continue;
        }
        text = text ? *text + " · " + *part : *part;
    }
    return text;
}

// An 800 by 600 area and a preferred 900 by 40 give room 772, width 520, x 140 and y 546. In an
// area 300 wide the room of 272 decides, and x is 14. An area narrower than both margins gives
// width 0 instead of a negative one.
QRect stripPlacement(const QSize& area, const QSize& preferred) {
    const int room = std::max(0, area.width() - 2 * stripSideMargin);
    const int width = std::min({std::max(preferred.width(), 0), stripMaxWidth, room});
    const int height = std::max(preferred.height(), 0);
    const int x = (area.width() - width) / 2;
    const int y = area.height() - stripBottomMargin - height;
    return {x, y, width, height};
}

} // namespace orvane
