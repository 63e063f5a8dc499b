/*
 * Turns the result of an uninstall run into the sentences the sheet shows, with small helpers for
 * plurals, step numbers and reasons. It keeps no state; the caller passes in the home folder used
 * to shorten paths.
 */
#include "OrvaneApp/Views/Settings/UninstallText.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

namespace orvane::UninstallText {

namespace {

std::string items(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " item" : " items");
}

// A reason as the end of a sentence, with the paths in `home` written from "~".
std::string withStop(std::string reason, const std::string& home) {
    // The slash keeps a longer sibling from matching: home "/home/a" must not shorten
    // "/home/ab/x".
    const std::string inHome = home + "/";
    // The search resumes after the two characters of "~/". An empty home is skipped, since the
    // pattern would then be "/" and match every slash. With home "/home/a", "cannot open
    // /home/a/x" becomes "cannot open ~/x.".
    for (auto at = reason.find(inHome); !home.empty() && at != std::string::npos;
         at = reason.find(inHome, at + 2)) {
        reason.replace(at, inHome.size(), "~/");
    }
    return reason.ends_with('.') ? reason : reason + ".";
}

} // namespace

// The index counts from 0, so index 0 gives "1.".
std::string stepNumber(std::size_t index) {
    return std::to_string(index + 1) + ".";
}

// Sections with nothing to tell add no line, so an empty report gives an empty list.
std::vector<std::string> reportLines(const Uninstaller::Report& report, const std::string& home) {
    const auto shown = [&home](const std::string& path) {
        return PathUtil::abbreviate(path, home);
    };
    std::vector<std::string> lines;
    if (report.restored > 0) {
        lines.push_back("Put back " + items(report.restored) + " from the quarantine.");
    }
    if (report.deleted > 0) {
        lines.push_back("Deleted " + items(report.deleted) + " from the quarantine for good.");
    }
    for (const auto& path : report.notRestored) {
        // An item without a recorded reason ends right after its path.
        const auto reason = report.whyNotRestored.find(path);
        lines.push_back(
            "Could not put back " + shown(path) +
            (reason == report.whyNotRestored.end() ? "." : ": " + withStop(reason->second, home)));
    }
    if (report.keptQuarantine) {
        lines.push_back("What could not be put back is kept in " + shown(*report.keptQuarantine) +
                        ".");
    }
    for (const auto& path : report.removed) {
        lines.push_back("Removed " + shown(path) + ".");
    }
    for (const auto& [path, reason] : report.failed) {
        lines.push_back("Could not remove " + shown(path) + ": " + withStop(reason, home));
    }
    if (report.keychainItemsRemoved > 0) {
        lines.push_back("Removed " + std::to_string(report.keychainItemsRemoved) +
                        (report.keychainItemsRemoved == 1 ? " key" : " keys") +
                        " from the keyring.");
    }
    return lines;
}

} // namespace orvane::UninstallText
