#include "OrvaneApp/Views/Settings/UninstallText.hpp"

namespace orvane::UninstallText {

namespace {

std::string items(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " item" : " items");
}

} // namespace

std::string stepNumber(std::size_t index) {
    return std::to_string(index + 1) + ".";
}

std::vector<std::string> reportLines(const Uninstaller::Report& report) {
    std::vector<std::string> lines;
    if (report.restored > 0) {
        lines.push_back("Put back " + items(report.restored) + " from the quarantine.");
    }
    if (report.deleted > 0) {
        lines.push_back("Deleted " + items(report.deleted) + " from the quarantine for good.");
    }
    for (const auto& path : report.notRestored) {
        lines.push_back("Could not put back " + path + ".");
    }
    if (report.keptQuarantine) {
        lines.push_back("What could not be put back is kept in " + *report.keptQuarantine + ".");
    }
    if (!report.removed.empty()) {
        lines.push_back("Removed " + items(static_cast<std::int64_t>(report.removed.size())) + ".");
    }
    for (const auto& [path, reason] : report.failed) {
        lines.push_back("Could not remove " + path + ": " + reason + ".");
    }
    if (report.keychainItemsRemoved > 0) {
        lines.push_back("Removed " + std::to_string(report.keychainItemsRemoved) +
                        (report.keychainItemsRemoved == 1 ? " key" : " keys") +
                        " from the keyring.");
    }
    return lines;
}

} // namespace orvane::UninstallText
