#include "OrvaneApp/Model/Index/ScanSummaryText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <QLocale>
#include <algorithm>

namespace orvane::ScanSummaryText {

std::string finished(const ScanSummary& summary) {
    std::string text =
        "Scanned " +
        QLocale().toString(static_cast<qlonglong>(summary.itemsScanned)).toStdString() +
        " items in " + Format::duration(summary.duration) + ": " +
        Format::bytes(std::max<std::int64_t>(summary.allocatedBytes, 0)) + " on disk.";
    // The number is left to the Disk screen's unreadable-folders notice, which counts what the
    // index holds now: the rescans that follow changes add folders to it, and a scan of some
    // roots leaves the others' in it, so a count of this scan's would contradict it.
    if (summary.deniedDirectories == 1) {
        text += " A folder could not be read, so totals are lower bounds.";
    } else if (summary.deniedDirectories > 1) {
        text += " Some folders could not be read, so totals are lower bounds.";
    }
    if (summary.hardLinkTableSaturated) {
        text += " Very many hard links: some may be counted twice.";
    }
    return text;
}

std::string finished(const ScanSummary& summary, const std::vector<std::string>& putBack) {
    std::string text = finished(summary);
    for (const auto& sentence : putBack) {
        text += " " + sentence;
    }
    return text;
}

std::string cancelled() {
    return "Scan cancelled. Folders that were finished are in the index; the rest keep their "
           "previous data.";
}

std::string failed(std::string_view description) {
    return "Scan failed: " + std::string(description);
}

} // namespace orvane::ScanSummaryText
