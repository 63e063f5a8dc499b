#include "OrvaneCLI/RecoveryText.hpp"

namespace orvane::cli {

std::vector<std::string> recoveryLines(const RecoveryReport& report) {
    std::vector<std::string> lines;
    const auto count = [](int number) { return std::to_string(number); };
    if (report.completed > 0) {
        lines.push_back("kestrin: " + count(report.completed) +
                        " interrupted move(s) into the quarantine had completed; the item(s) "
                        "are in the quarantine and can be restored.");
    }
    if (report.rolledBack > 0) {
        lines.push_back("kestrin: " + count(report.rolledBack) +
                        " interrupted move(s) into the quarantine had not happened; the item(s) "
                        "are where they were.");
    }
    if (report.restoreResolved > 0) {
        lines.push_back("kestrin: " + count(report.restoreResolved) +
                        " interrupted restore(s) settled.");
    }
    if (report.purgeIncomplete > 0) {
        lines.push_back("kestrin: " + count(report.purgeIncomplete) +
                        " item(s) in the quarantine are only partly deleted; quarantine empty "
                        "--confirm finishes deleting them.");
    }
    for (const std::string& line : report.unresolved) {
        lines.push_back("kestrin: not settled, tried again next time: " + line);
    }
    for (const std::string& path : report.unaccounted) {
        lines.push_back("kestrin: not in the quarantine's journal, left as it is: " + path);
    }
    return lines;
}

} // namespace orvane::cli
