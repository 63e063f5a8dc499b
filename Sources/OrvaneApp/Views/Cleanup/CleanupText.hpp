#pragma once
// The texts of the Clean up screen's frame: its status line, notices and the two
// confirmations (a single proposal, and a developer tool's own clean-up command).

#include "OrvaneApp/Model/Cleanup/CleanupTotals.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Quarantine/RecoveryReport.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class CleanupModel;
class IndexModel;

namespace CleanupText {
inline constexpr const char* title = "Clean up";
inline constexpr const char* pickerLabel = "Show";
inline constexpr const char* recommended = "Recommended ";
inline constexpr const char* yourCall = "Your call ";
inline constexpr const char* everything = "Everything ";
inline constexpr const char* scanAgain = "Scan again";
inline constexpr const char* scanThisComputer = "Scan this computer";
inline constexpr const char* initErrorTitle = "Cleanup is unavailable";
inline constexpr const char* recoveryTitle = "An interrupted cleanup was resolved at launch";
inline constexpr const char* moveItToQuarantine = "Move it to the quarantine";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* run = "Run ";
inline constexpr const char* toolWarning =
    "This is the tool's own cleanup. It deletes directly and cannot be undone from quarantine.";
inline constexpr const char* ifYouRemoveIt = "If you remove it: ";
inline constexpr const char* orphanNote =
    "The app it seems to belong to is not installed. That alone does not make it safe: other "
    "software may still use it.";
// The outcome's detail lines shown under it.
inline constexpr std::size_t shownDetails = 6;
} // namespace CleanupText

// What the status line needs of the index and the Clean up list.
struct CleanupStatusFacts {
    bool scanning = false;
    // A judgement task runs.
    bool judging = false;
    std::int64_t modelJudged = 0;
    std::int64_t modelToJudge = 0;
    bool proposalsLoading = false;

    static CleanupStatusFacts of(const IndexModel& index, const CleanupModel& cleanup);
};

// The header's subtitle: the scan running, the scan to make, the judgement under way, the
// list being built, then what can be freed; the first that applies.
std::string cleanupStatus(const app::CleanupTotals& totals, const CleanupStatusFacts& facts);

// "2 move(s) completed, 0 rolled back, … Details are under Quarantine › All changes."
std::string recoveryMessage(const RecoveryReport& report);

// The outcome and its first six detail lines, one per line.
std::string lastResultMessage(const std::string& result, const std::vector<std::string>& details);

// "Delete “title”?".
std::string confirmTitle(const CleanupProposal& proposal);
// The paragraphs of the single-item confirmation, a blank line apart: the path, the model's
// reason, "If you remove it: " and its consequence, the guard's reason, each risk, and the
// note on a missing owner.
std::string confirmText(const CleanupProposal& proposal);

// The developer-tool confirmation: the command's title, its detail with the warning that the
// tool deletes directly, and "Run " with its command line.
std::string toolConfirmTitle(NativeCommandID id);
std::string toolConfirmMessage(NativeCommandID id);
std::string toolRunButton(NativeCommandID id);

} // namespace orvane
