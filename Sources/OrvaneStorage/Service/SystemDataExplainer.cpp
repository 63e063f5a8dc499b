/*
 * Builds the account of used space that the scan cannot attribute, working only on the values
 * passed in. The explain function subtracts the scanned bytes from the used bytes, then adds parts
 * that name possible reasons, some with a figure and some with text alone. The examples of
 * unreadable folders are ranked by deniedExamples beforehand, and explain passes them to
 * deniedDetail, which words them. The parts are not summed or taken off the remainder, so they
 * need not add up to it.
 */
#include "OrvaneStorage/Service/SystemDataExplainer.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace orvane::SystemDataExplainer {
namespace {

// For parts with a known figure; callers add one only when the figure is above zero.
SystemDataExplanation::Part measured(std::string label, std::int64_t bytes, std::string detail) {
    return {
        .label = std::move(label), .bytes = bytes, .measured = true, .detail = std::move(detail)};
}

// Sets neither the bytes nor the measured flag, so both keep their defaults and the part explains
// itself by text alone.
SystemDataExplanation::Part unmeasured(std::string label, std::string detail) {
    SystemDataExplanation::Part part;
    part.label = std::move(label);
    part.detail = std::move(detail);
    return part;
}

std::string bytesText(std::int64_t bytes) {
    return Format::bytes(static_cast<double>(bytes));
}

// The key of a denied path: its first three components.
std::string exampleKey(const std::string& path) {
    // Empty pieces are skipped, so leading and doubled slashes do not count. /var/lib/data/cache
    // gives /var/lib/data, /root stays /root, and "/" has no pieces and falls back to "/".
    std::string key;
    int pieces = 0;
    std::size_t start = 0;
    while (start <= path.size() && pieces < 3) {
        // When no slash is left, find returns npos and the minimum makes the piece end with the
        // text. The start then moves past the size, which ends the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            key += "/" + path.substr(start, end - start);
            ++pieces;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

} // namespace

SystemDataExplanation explain(const storage::VolumeInfo& volume, std::int64_t scannedAllocated,
                              std::int64_t deniedDirectories,
                              std::optional<std::int64_t> deniedInHome,
                              const std::vector<std::string>& deniedExamples,
                              bool scanCoversWholeVolume, const SnapshotReport& snapshots,
                              const std::vector<VolumeExaminer::VirtualMemoryFile>& vmFiles) {
    SystemDataExplanation explanation;
    explanation.volumeUsed = volume.usedBytes();
    explanation.attributedByScan = scannedAllocated;
    // Kept at zero or above: 100 used and 120 scanned give 0, not -20. A negative scan figure
    // counts as 0, so the remainder cannot exceed the used space.
    explanation.unattributed = std::max<std::int64_t>(
        explanation.volumeUsed - std::max<std::int64_t>(scannedAllocated, 0), 0);

    std::int64_t swapBytes = 0;
    for (const auto& file : vmFiles) {
        // A negative size counts as 0 and so cannot lower the sum of the other files.
        swapBytes += std::max<std::int64_t>(file.bytes, 0);
    }
    if (swapBytes >= 1) {
        explanation.parts.push_back(measured(
            "Swap and sleep image", swapBytes,
            "Swap files listed in /proc/swaps. Swap shrinks on its own after memory pressure "
            "drops or after a restart."));
    }
    // Needs both free-space figures, with the first the larger: 80 free for important use and 50
    // plainly available give 30. Otherwise the part is left out.
    if (volume.availableForImportantUsage &&
        *volume.availableForImportantUsage > volume.availableBytes) {
        explanation.parts.push_back(measured(
            "Purgeable", *volume.availableForImportantUsage - volume.availableBytes,
            "Space the system reports it can free on demand (caches, snapshots, cloud-synced "
            "originals). Derived from the difference between the two free-space figures the "
            "system publishes."));
    }
    if (volume.reservedBytes >= 1) {
        explanation.parts.push_back(measured(
            "Reserved for the administrator", volume.reservedBytes,
            "Free blocks the file system keeps back for root, so that the system can still "
            "work when the disk is full (ext4 reserves 5 % unless told otherwise). No file uses "
            "them and ordinary programs cannot write to them, so they are left out of the used "
            "figure."));
    }
    // Added even when there are no snapshots, with the report's own note as its text and no size.
    explanation.parts.push_back(unmeasured("Local snapshots", snapshots.note));
    if (deniedDirectories >= 1) {
        explanation.parts.push_back(
            unmeasured("Folders Kestrin may not read",
                       deniedDetail(deniedDirectories, deniedInHome, deniedExamples)));
    }
    if (!scanCoversWholeVolume) {
        explanation.parts.push_back(unmeasured(
            "Not scanned", "The last scan did not cover the whole volume, so part of the "
                           "difference is simply unscanned data. Run a full scan for a tighter "
                           "figure."));
    }
    // Added on every call, so the list of reasons is never empty, even after a full scan.
    explanation.parts.push_back(unmeasured(
        "System-managed storage",
        "File-system metadata and journals, other volumes of the same disk and other users' "
        "data are outside what a user-level scan can attribute."));

    // Uses the same zero floor as the subtraction above, so the figures in the sentence agree with
    // each other.
    explanation.summary =
        "The volume reports " + bytesText(explanation.volumeUsed) + " used; the scan attributes " +
        bytesText(std::max<std::int64_t>(scannedAllocated, 0)) +
        " to files it could read. The remaining " + bytesText(explanation.unattributed) +
        " is not a measurement of \u201cSystem Data\u201d \u2014 it is the part Kestrin cannot "
        "attribute, for the reasons listed.";
    return explanation;
}

// Words three cases: home count unknown, some folders in the home folder, or none there. The
// examples lie outside the home folder, so they appear only beside a statement about folders
// outside it and are dropped when the home count is unknown.
std::string deniedDetail(std::int64_t count, std::optional<std::int64_t> inHome,
                         const std::vector<std::string>& examples) {
    std::string detail =
        std::to_string(count) + " folder(s) could not be read, so their size is unknown.";
    std::string exampleList;
    if (!examples.empty()) {
        exampleList = " (";
        // Names three at most, however many the caller passes.
        for (std::size_t index = 0; index < std::min<std::size_t>(examples.size(), 3); ++index) {
            exampleList += (index > 0 ? ", " : "") + examples[index];
        }
        exampleList += ")";
    }
    if (!inHome) {
        detail +=
            " Their permissions keep them closed: they belong to the system or to other users, "
            "or their owner has locked them.";
    } else if (*inHome != 0) {
        detail += " " + std::to_string(*inHome) +
                  " of them are in your home folder, where their permissions keep them closed.";
        // With 10 folders and 4 in the home folder this speaks of the other 6. It is skipped when
        // the home count reaches or exceeds the total, which can happen because the caller obtains
        // the two numbers separately.
        if (count - *inHome >= 1) {
            detail += " The other " + std::to_string(count - *inHome) +
                      " belong to the system or to other accounts" + exampleList +
                      " and stay closed to every app.";
        }
    } else {
        detail += " None of them is in your home folder: they belong to the system or to other "
                  "accounts" +
                  exampleList + ", which their permissions keep closed to this account.";
    }
    return detail;
}

std::vector<std::string> deniedExamples(const std::vector<std::string>& deniedPaths,
                                        const std::string& home) {
    // The trailing slash keeps a sibling with a longer name apart: with the home folder /home/u,
    // /home/u2/x is counted as outside.
    const std::string homePrefix = home + "/";
    std::map<std::string, std::int64_t> counts;
    for (const std::string& path : deniedPaths) {
        if (path.compare(0, homePrefix.size(), homePrefix) != 0) {
            // A new key starts at 0, so paths sharing their first three components add up:
            // /var/lib/data/a and /var/lib/data/b give /var/lib/data a count of 2.
            ++counts[exampleKey(path)];
        }
    }
    // A map stays ordered by key, so its entries are copied to a vector that can be ordered by
    // count.
    std::vector<std::pair<std::string, std::int64_t>> ranked(counts.begin(), counts.end());
    // The map gives ascending keys, so a stable sort by count keeps them ascending on ties.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& lhs, const auto& rhs) { return lhs.second > rhs.second; });
    std::vector<std::string> examples;
    for (std::size_t index = 0; index < std::min<std::size_t>(ranked.size(), 3); ++index) {
        examples.push_back(ranked[index].first);
    }
    return examples;
}

} // namespace orvane::SystemDataExplainer
