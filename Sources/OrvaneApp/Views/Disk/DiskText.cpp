/*
 * Puts measured values into the sentences and labels of the Disk screen. The functions keep no
 * state, and the only one that builds on another here is the scan progress title, which reuses the
 * kind's word. Several return an empty optional when there is nothing to say, so the caller can
 * leave the line out instead of showing a zero.
 */
#include "OrvaneApp/Views/Disk/DiskText.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace orvane {

std::string diskStatusLine(const std::optional<VolumeInfo>& root, const app::CleanupTotals& totals,
                           std::int64_t quarantineBytes) {
    // Without a root volume the totals and the quarantine go unmentioned too, even when they are
    // known.
    if (!root) {
        return DiskText::readingDisk;
    }
    std::string line = root->name + ": " + Format::bytes(root->usedBytes()) + " used, " +
                       Format::bytes(root->availableBytes) + " free.";
    // Each optional sentence brings its own leading space, so leaving one out never leaves a
    // double gap.
    if (root->reservedBytes >= 1) {
        line += " " + Format::bytes(root->reservedBytes) + DiskText::reservedForAdministrator;
    }
    // The two totals are added before the test, so the sentence names one figure for both.
    if (const std::int64_t reclaimable = totals.recommended + totals.yourCall; reclaimable > 0) {
        line += " " + Format::bytes(reclaimable) + " of it can go.";
    }
    if (quarantineBytes > 0) {
        line += " " + Format::bytes(quarantineBytes) + " waits in the Quarantine.";
    }
    return line;
}

std::string scanButtonTitle(bool hasScanData) {
    return hasScanData ? DiskText::scanAgain : DiskText::scanThisMac;
}

std::string scanKindWord(ScanKind kind) {
    switch (kind) {
    case ScanKind::quick:
        return "Quick";
    case ScanKind::fullHome:
        return "Full home";
    case ScanKind::fullVolume:
        return "Whole volume";
    case ScanKind::developer:
        return "Developer";
    case ScanKind::aiTools:
        return "AI tools";
    case ScanKind::custom:
        return "Custom";
    }
    // Reached by a value that none of the cases name; without it the function would end without a
    // result.
    return "Custom";
}

std::optional<std::string> scanButtonLabel(ScanKind kind) {
    switch (kind) {
    case ScanKind::quick:
        return "Quick scan";
    case ScanKind::fullHome:
        return "Full home scan";
    case ScanKind::fullVolume:
        return "Whole volume";
    case ScanKind::developer:
        return "Developer";
    case ScanKind::aiTools:
        return "AI tools";
    case ScanKind::custom:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> scanButtonTip(ScanKind kind) {
    switch (kind) {
    case ScanKind::quick:
        return "Known heavy locations: caches, developer folders, AI tools, downloads. A few "
               "minutes.";
    case ScanKind::fullHome:
        return "Your whole home folder. Around ten minutes on a full disk.";
    case ScanKind::fullVolume:
        return "User-visible locations on the data volume. The sealed system volume is not "
               "scanned.";
    // The idle row still offers the first two of these, so a button can have a label and no
    // tooltip.
    case ScanKind::developer:
    case ScanKind::aiTools:
    case ScanKind::custom:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string scanProgressTitle(ScanKind kind) {
    return scanKindWord(kind) + " scan in progress";
}

std::string scanProgressDetail(const ScanProgress& progress, const std::string& groupedItems) {
    // The item count arrives already grouped, while the folder count below is written as plain
    // digits.
    std::string detail = groupedItems + " items read in " + Format::duration(progress.elapsed);
    if (progress.deniedDirectories >= 1) {
        detail += ", " + std::to_string(progress.deniedDirectories) + " folders unreadable so far";
    }
    return detail + ". Scanning only reads.";
}

std::string systemDataValue(const std::optional<std::int64_t>& bytes) {
    // A negative size is shown as zero bytes, which stays distinct from a missing one. The
    // template argument is needed because the literal 0 is an int.
    return bytes ? Format::bytes(std::max<std::int64_t>(*bytes, 0)) : DiskText::notMeasurable;
}

std::optional<std::string> unreadableNote(std::int64_t folders) {
    if (folders < 1) {
        return std::nullopt;
    }
    // The count picks the noun's ending and the last clause: 1 gives "1 folder could not be read;
    // its size is not included.", 3 gives "3 folders could not be read; their sizes are not
    // included."
    const bool one = folders == 1;
    return std::to_string(folders) + " folder" + (one ? "" : "s") + " could not be read; " +
           (one ? "its size is" : "their sizes are") + " not included.";
}

std::optional<std::string> snapshotsNote(std::size_t snapshots) {
    if (snapshots < 1) {
        return std::nullopt;
    }
    const bool one = snapshots == 1;
    return std::to_string(snapshots) + (one ? " local snapshot exists" : " local snapshots exist") +
           ". What is deleted now can stay on the disk until " +
           (one ? "it expires" : "they expire") + ", so the space may come free later.";
}

std::optional<std::string> canGoText(std::int64_t bytes) {
    if (bytes < 1) {
        return std::nullopt;
    }
    return Format::bytes(bytes) + DiskText::canGo;
}

// Each test relies on the ones before it having failed, so only upper bounds are checked and their
// order matters. The casts drop the fraction: 3599 seconds are "59 minutes ago".
std::string relativeTime(double seconds) {
    const auto ago = [](long long count, const char* unit) {
        return std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
    };
    // Negative values, a moment still to come, end here as well.
    if (seconds < 60) {
        return "now";
    }
    if (seconds < 3600) {
        return ago(static_cast<long long>(seconds / 60), "minute");
    }
    if (seconds < 86400) {
        return ago(static_cast<long long>(seconds / 3600), "hour");
    }
    // Days are spans of 24 hours, not calendar days: 90000 seconds make 1 day and read
    // "yesterday", whatever the clock says.
    const auto days = static_cast<long long>(seconds / 86400);
    if (days == 1) {
        return "yesterday";
    }
    if (days < 7) {
        return ago(days, "day");
    }
    if (days < 14) {
        return "last week";
    }
    // 14 to 30 days give 2 to 4 weeks.
    if (days < 31) {
        return ago(days / 7, "week");
    }
    if (days < 60) {
        return "last month";
    }
    // A month counts as 30 days, so 60 to 364 days give 2 to 12 months.
    if (days < 365) {
        return ago(days / 30, "month");
    }
    // 730 days are the first to be divided, giving 2, so "1 year ago" never appears.
    return days < 730 ? "last year" : ago(days / 365, "year");
}

std::string groupedNumber(std::int64_t value) {
    // The default locale is looked up on each call. The cast picks the 64-bit overload whichever
    // type std::int64_t stands for.
    return QLocale().toString(static_cast<qlonglong>(value)).toStdString();
}

std::string tildePath(const std::string& path, const std::string& home) {
    // Unlike the usual abbreviation, the home folder itself stays as it is.
    return path == home || home.empty() ? path : PathUtil::abbreviate(path, home);
}

} // namespace orvane
