/*
 * Reports as text what a given model would release from a given index, without moving anything. It
 * gathers the indexed items alone, not the other candidate sources. Guarded items skip the model;
 * of the rest, up to the wanted number are asked about one by one, and their verdicts stay in
 * memory instead of going to a verdict store. After resolving, the pre-selected proposals form the
 * released list, which is printed with its totals.
 */
#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneCLI/CandidateGathering.hpp"
#include "OrvaneCLI/LoggingRuntime.hpp"
#include "OrvaneCLI/ModelJudging.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/TuningCommands.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Projects/ProjectActivity.hpp"
#include "OrvaneStorage/Verdicts/ModelDecisionList.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fmt/format.h>
#include <string>

namespace orvane::cli {

namespace {

// The proposals shown one per line; the summary counts them all.
constexpr std::size_t shownProposals = 40;

// What the model's judging of the candidates gave.
struct Preview {
    std::size_t candidates = 0;
    std::size_t vetoed = 0;
    // Counts the items asked about, including those without a usable answer.
    std::size_t judged = 0;
    std::size_t unusable = 0;
    double seconds = 0;
    std::vector<CleanupProposal> released;
};

// How many passing candidates to judge: the operand read as a whole number, capped at the
// passing ones; a missing or unreadable operand means all of them, a negative one none.
std::size_t judgedCount(const Arguments& rest, std::size_t passing) {
    // The operand is the third, after the index and model paths. With 10 passing items, "25" gives
    // 10 and "-3" gives 0.
    const auto maximum = rest.size() > 2 ? wholeNumber(rest[2]) : std::nullopt;
    if (!maximum) {
        return passing;
    }
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(*maximum, 0, static_cast<std::int64_t>(passing)));
}

// Needs at least two operands, which the caller checks, and lets errors through to it. Passing
// items beyond the wanted number count as candidates but do not enter the results.
Preview preview(const Arguments& rest) {
    const std::string home = platform::PlaceMap::forRunningUser().home();
    const CandidateBasis basis =
        CandidateBasis::make(home, std::make_shared<StorageIndex>(std::filesystem::path(rest[0])),
                             {}, SystemRoot::fromEnvironment());
    const std::vector<ModelCandidate> candidates = CandidateGathering(basis).modelCandidates();

    std::vector<const ModelCandidate*> passing;
    ProjectActivity activity(home);
    std::vector<CleanupProposal> results;
    Preview outcome;
    outcome.candidates = candidates.size();
    // Vetoed items are listed as the rules see them, never judged.
    for (const auto& candidate : candidates) {
        if (candidate.guardReason) {
            results.push_back(candidate.applying(std::nullopt, activity, Date::now()));
        } else {
            passing.push_back(&candidate);
        }
    }
    // The results hold just the vetoed items at this point, so the count must be taken before the
    // loop below adds the judged ones.
    outcome.vetoed = results.size();
    outcome.judged = judgedCount(rest, passing.size());

    const auto pinned = PinnedModel::bundled();
    const std::string version = pinned ? pinned->version : "dev";
    const Assistant assistant = judgingAssistant(std::make_shared<LoggingRuntime>(), rest[1]);
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t position = 0; position < outcome.judged; ++position) {
        const ModelCandidate& candidate = *passing[position];
        std::optional<ModelVerdict> verdict;
        if (const auto classification = assistant.classify(candidate.evidence.json())) {
            verdict = modelVerdict(*classification, version);
        } else {
            ++outcome.unusable;
        }
        // An unusable answer still adds its proposal, with no verdict.
        results.push_back(candidate.applying(verdict, activity, Date::now()));
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Resolving works on the whole list, so the selection is read from its result and not item by
    // item in the loop.
    for (auto& proposal : ModelDecisionList::resolve(std::move(results))) {
        if (proposal.autoSelectable) {
            outcome.released.push_back(std::move(proposal));
        }
    }
    return outcome;
}

} // namespace

// Returns 0 after a report, 1 when the preview failed and 2 when operands are missing.
int cleanupPreview(const Arguments& rest) {
    if (rest.size() < 2) {
        printText("usage: kestrin cleanup-preview <index.sqlite> <model.gguf> [max items]\n");
        return 2;
    }
    Preview outcome;
    try {
        outcome = preview(rest);
    } catch (const std::exception& error) {
        printProgress(std::string("cleanup-preview failed: ") + error.what());
        return 1;
    }

    std::string text;
    for (std::size_t i = 0; i < std::min(outcome.released.size(), shownProposals); ++i) {
        const CleanupProposal& proposal = outcome.released[i];
        text += fmt::format("{:>9}  {}  \u2014 {}\n",
                            Format::bytes(std::max<std::int64_t>(proposal.size.allocated, 0)),
                            proposal.displayPath, proposal.modelReason.value_or(""));
    }
    // Dividing by 1 below two items avoids a division by zero when nothing was judged; 30 s for 12
    // items gives 2.50 s/item.
    const double perItem = outcome.seconds / (outcome.judged < 2 ? 1.0 : double(outcome.judged));
    text += fmt::format("\n{} candidates, {} vetoed by guard rails, {} judged in {:.0f} s "
                        "({:.2f} s/item), {} without a usable answer\n",
                        outcome.candidates, outcome.vetoed, outcome.judged, outcome.seconds,
                        perItem, outcome.unusable);
    // Covers the whole released list, not just the lines printed above.
    const std::int64_t onDisk = CleanupPlanner::totals(outcome.released).allocated;
    text += fmt::format("released by the model: {} items, {} on disk\n", outcome.released.size(),
                        Format::bytes(std::max<std::int64_t>(onDisk, 0)));
    printText(text);
    return 0;
}

} // namespace orvane::cli
