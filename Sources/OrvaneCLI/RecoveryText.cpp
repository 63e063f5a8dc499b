/*
 * Turns a recovery report into sentences for the user, in a fixed order: completed moves, moves
 * that had not happened, restores, partly deleted items, then the two lists. A count of zero or
 * less adds no line, so a report with nothing in it gives an empty vector.
 */
#include "OrvaneCLI/RecoveryText.hpp"

#include "OrvaneCore/Text/Format.hpp"

namespace orvane::cli {

std::vector<std::string> recoveryLines(const RecoveryReport& report) {
    std::vector<std::string> lines;
    // The cast would turn a negative count into a huge number, so each call below stands behind a
    // check that its count is above zero.
    const auto counted = [](int number, const char* singular, const char* plural) {
        return Format::counted(static_cast<std::uint64_t>(number), singular, plural);
    };
    if (report.completed > 0) {
        // The counted phrase agrees with the number by itself; the rest of the sentence needs this
        // flag.
        const bool one = report.completed == 1;
        lines.push_back(
            "kestrin: " + counted(report.completed, "interrupted move", "interrupted moves") +
            " into the quarantine had completed; " + (one ? "the item is" : "the items are") +
            " in the quarantine and can be restored.");
    }
    if (report.rolledBack > 0) {
        const bool one = report.rolledBack == 1;
        lines.push_back(
            "kestrin: " + counted(report.rolledBack, "interrupted move", "interrupted moves") +
            " into the quarantine had not happened; " +
            (one ? "the item is where it was." : "the items are where they were."));
    }
    if (report.restoreResolved > 0) {
        lines.push_back(
            "kestrin: " +
            counted(report.restoreResolved, "interrupted restore", "interrupted restores") +
            " settled.");
    }
    if (report.purgeIncomplete > 0) {
        const bool one = report.purgeIncomplete == 1;
        lines.push_back("kestrin: " + counted(report.purgeIncomplete, "item", "items") +
                        " in the quarantine " + (one ? "is" : "are") +
                        " only partly deleted; quarantine empty --confirm finishes deleting " +
                        (one ? "it." : "them."));
    }
    // Both lists get one line for each entry, in the report's order, with no total.
    for (const std::string& line : report.unresolved) {
        lines.push_back("kestrin: not settled, tried again next time: " + line);
    }
    for (const std::string& path : report.unaccounted) {
        lines.push_back("kestrin: not in the quarantine's journal, left as it is: " + path);
    }
    return lines;
}

} // namespace orvane::cli
