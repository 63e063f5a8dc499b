// Which guards of the candidate list the rules' proposals take.

#include "OrvaneApp/Model/Cleanup/RuleProposalGuards.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

// An unticked row takes its candidate's guard, or none if the candidate has none. A ticked row
// ignores the recent-change guard but still takes the one about credentials and keys, so a tick
// does not hide that. A row without a candidate stays as it was.
TEST(RuleProposalGuards, TicksKeepTheRulesWordAndEveryOtherRowTakesTheCandidatesGuard) {
    const std::string holds = "Holds Credentials and keys (~/a/id_ed25519), which Kestrin never "
                              "removes: only the other items inside can be removed.";
    const std::string recent = "Changed in the last two days, so something still uses it: "
                               "offered, never pre-selected.";
    const std::string store =
        "A store of downloaded models: offered for your decision, never pre-selected.";
    struct Case {
        const char* path;
        bool ticked;
        std::optional<std::string> candidateGuard;
        bool hasCandidate;
        std::optional<std::string> taken;
    };
    const Case cases[] = {
        {"/h/.ollama/models", false, store, true, store},
        {"/h/.cache/pip", true, recent, true, std::nullopt},
        {"/h/a", true, holds, true, holds},
        {"/h/.venv", false, std::nullopt, true, std::nullopt},
        {"/h/small", false, std::nullopt, false, std::string("the rules' own")},
    };
    std::vector<CleanupProposal> proposals;
    std::vector<ModelCandidate> candidates;
    for (const Case& c : cases) {
        CleanupProposal proposal;
        proposal.path = c.path;
        proposal.autoSelectable = c.ticked;
        // A row without a candidate starts with the guard it must end with, which proves it is
        // left alone. Such a case needs a value in `taken`, because it is dereferenced here.
        proposal.guardReason = c.hasCandidate ? std::nullopt : std::optional(*c.taken);
        proposals.push_back(proposal);
        if (c.hasCandidate) {
            ModelCandidate candidate;
            candidate.proposal = proposal;
            candidate.guardReason = c.candidateGuard;
            candidates.push_back(candidate);
        }
    }
    // Changes the proposals in place and keeps their order, so each index below still belongs to
    // its case.
    takeCandidateGuards(proposals, candidates);
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(proposals[index].guardReason, cases[index].taken) << cases[index].path;
    }
}

} // namespace
} // namespace orvane
