/*
 * Builds the user-visible sentences of the screen from plain values, without touching a widget.
 * The status line takes a snapshot of facts and tests them in order of precedence, so an earlier
 * state hides the later ones. The longer messages are collected as paragraphs or lines and then
 * joined, which lets optional parts drop out without leaving stray separators. The texts for a
 * tool are looked up by its command identifier.
 */
#include "OrvaneApp/Views/Cleanup/CleanupText.hpp"

#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Views/Cleanup/ConsequenceText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommand.hpp"

#include <algorithm>
#include <limits>

namespace orvane {

namespace {

// Negative byte counts are shown as zero.
std::string size(std::int64_t bytes) {
    return Format::bytes(std::max<std::int64_t>(bytes, 0));
}

// An empty text counts as missing, so it adds no blank paragraph to a confirmation.
bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

CleanupStatusFacts CleanupStatusFacts::of(const IndexModel& index, const CleanupModel& cleanup) {
    // The values are matched to the fields by position. The two judging counts have the same type,
    // so swapping them, or reordering the fields, would still compile and show the progress the
    // wrong way round.
    return {index.scanning(), cleanup.modelTask().has_value(), cleanup.modelJudged(),
            cleanup.modelToJudge(), cleanup.proposalsLoading()};
}

std::string cleanupStatus(const app::CleanupTotals& totals, const CleanupStatusFacts& facts) {
    if (facts.scanning) {
        return "Scanning. This only reads; the list fills in when it is done.";
    }
    if (!totals.scanned) {
        return "Scan this computer to see what can go. Scanning only reads, and takes a few "
               "minutes.";
    }
    // A judging task with nothing to judge yet falls through to the later cases, so "0 of 0" does
    // not appear.
    if (facts.judging && facts.modelToJudge >= 1) {
        return "The AI is going through what was found: " + std::to_string(facts.modelJudged) +
               " of " + std::to_string(facts.modelToJudge) + " so far.";
    }
    // A reload while entries are already listed keeps showing their totals; this text is for an
    // empty list.
    if (facts.proposalsLoading && totals.everythingCount == 0) {
        return "Going through what the last scan found…";
    }
    // From here the byte totals decide, not the counts of entries.
    const bool recommended = totals.recommended >= 1;
    const bool yourCall = totals.yourCall >= 1;
    if (recommended && yourCall) {
        // Both are at least one byte: the sum can only overflow, and then it saturates.
        constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
        // Comparing with the room left below the maximum avoids doing the overflowing addition
        // first. With 300 and 200 bytes the test fails and the sum is 500; with the maximum and 1
        // it holds, and the maximum is used.
        const std::int64_t sum = totals.recommended > largest - totals.yourCall
                                     ? largest
                                     : totals.recommended + totals.yourCall;
        return size(sum) + " can be freed. " + size(totals.recommended) +
               " is recommended: removing it loses nothing.";
    }
    if (recommended) {
        return size(totals.recommended) + " is recommended: removing it loses nothing.";
    }
    if (yourCall) {
        return "Nothing is recommended right now. " + size(totals.yourCall) +
               " is your call, each with what you would lose.";
    }
    return "Nothing to clean up right now.";
}

std::string recoveryMessage(const RecoveryReport& report) {
    std::vector<std::string> paragraphs;
    if (!report.isClean()) {
        paragraphs.push_back(std::to_string(report.completed) + " move(s) completed, " +
                             std::to_string(report.rolledBack) + " rolled back, " +
                             std::to_string(report.restoreResolved) + " restore(s) resolved, " +
                             std::to_string(report.purgeIncomplete) +
                             " removal(s) left incomplete. Details are under Quarantine › All "
                             "changes.");
    }
    // Kept archives are reported even when the report is clean. With a clean report and no
    // archives the message is empty.
    paragraphs.insert(paragraphs.end(), report.archivesKept.begin(), report.archivesKept.end());
    std::string message;
    for (const std::string& paragraph : paragraphs) {
        message += (message.empty() ? "" : "\n") + paragraph;
    }
    return message;
}

std::string lastResultMessage(const std::string& result, const std::vector<std::string>& details) {
    std::string message = result;
    // Eight details give seven lines in total, the result and the first six; the rest are dropped
    // without a mark.
    const std::size_t shown = std::min(details.size(), CleanupText::shownDetails);
    for (std::size_t line = 0; line < shown; ++line) {
        message += "\n" + details[line];
    }
    return message;
}

std::string confirmTitle(const CleanupProposal& proposal) {
    return "Delete “" + proposal.title + "”?";
}

std::string confirmText(const CleanupProposal& proposal) {
    // The path is put in unconditionally, so the list has at least one entry and front() below is
    // valid.
    std::vector<std::string> paragraphs{proposal.displayPath};
    if (present(proposal.modelReason)) {
        paragraphs.push_back(*proposal.modelReason);
    }
    if (const auto consequence = proposal.consequence()) {
        paragraphs.push_back(CleanupText::ifYouRemoveIt + Consequence::phrase(*consequence));
    }
    if (proposal.guardReason) {
        paragraphs.push_back(*proposal.guardReason);
    }
    paragraphs.insert(paragraphs.end(), proposal.risks.begin(), proposal.risks.end());
    if (proposal.isOrphanCandidate) {
        paragraphs.push_back(CleanupText::orphanNote);
    }
    std::string text = paragraphs.front();
    for (std::size_t index = 1; index < paragraphs.size(); ++index) {
        text += "\n\n" + paragraphs[index];
    }
    return text;
}

std::string toolConfirmTitle(NativeCommandID id) {
    return NativeCommand::of(id).title;
}

std::string toolConfirmMessage(NativeCommandID id) {
    return NativeCommand::of(id).detail + "\n\n" + CleanupText::toolWarning;
}

// The label shows the command line of the same identifier that the dialog later hands over to run,
// so the user sees what is about to start.
std::string toolRunButton(NativeCommandID id) {
    return CleanupText::run + NativeCommand::of(id).commandLine();
}

} // namespace orvane
