/*
 * Checks the decisions and wording behind the Clean up rows on plain values, without a model or
 * files on disk. A proposal, the ids being removed, facts about the list and the archive and
 * compress jobs go into `proposalRowState`; the resulting state then drives the refusals, title
 * badges, guard warning, blockers line and busy text. Two tables of cases each change a harmless
 * sample proposal or the jobs around it, so a case shows the effect of just what it sets. The
 * remaining tests cover delete routing, sizes, the processes that hold an item, and the totals and
 * estimates of the tools' own clean-up commands.
 */
#include "OrvaneApp/Views/Cleanup/BlockersLineText.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRowRules.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRowText.hpp"
#include "OrvaneApp/Views/Cleanup/ToolCleanupsText.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::string cannotChangeInUse = "It cannot be changed right now: it is in use";
const std::string cannotRemoveInUse = "It cannot be removed right now: it is in use";
const std::string protectedText = "Protected: Kestrin leaves it alone.";
// Stands in the archive and compress refusals only; a group may still be deleted.
const std::string groupText =
    "It is a group of items; archive or compress them one by one from Storage.";

// The starting point is a row that nothing refuses. `modelVersion` is set so that it does not
// count as waiting for the AI when a case turns `deciding` on. The id and the path are repeated as
// literals in the job helpers further down, so change them together.
CleanupProposal sample() {
    CleanupProposal made;
    made.id = "0123456789ab-42";
    made.path = "/home/u/.cache/tool";
    made.displayPath = "~/.cache/tool";
    made.title = "Tool cache";
    made.classification.risk = RiskLevel::safe;
    made.classification.category = DataCategory::cache;
    made.modelVersion = "kestrin-1";
    return made;
}

// Every place check answers "allowed".
FormatChecks allowing() {
    // An empty optional means "no objection": the first check speaks for archiving, the second for
    // compressing. The third answers whether compression is worthwhile, and `false` there would
    // refuse compression with an advice text.
    return {[] { return std::optional<std::string>(); },
            [] { return std::optional<std::string>(); }, [] { return true; }};
}

// `setUp` receives the sample and empty facts and changes only what the case is about. The
// refusals are listed in the order archive, compress, remove, and `{}` means that none of them is
// refused.
struct RowCase {
    const char* name;
    std::function<void(CleanupProposal&, std::set<std::string>&, ProposalListFacts& list)> setUp;
    bool blocked;
    // Set when the item's id is in `list.unblocked`; the item is then no longer blocked, though it
    // can still be refused for another reason.
    bool cleared;
    ProposalRefusals refusals;
    std::vector<std::string> badges;
    bool guardWarning;
    bool blockersLine;
};

class ProposalRowRulesTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(ProposalRowRulesTest, DecidesBlockingRefusalsBadgesAndLines) {
    const RowCase& row = GetParam();
    CleanupProposal proposal = sample();
    std::set<std::string> removing;
    ProposalListFacts list;
    row.setUp(proposal, removing, list);

    const auto state = proposalRowState(proposal, removing, list, ArchiveState{}, CompressState{});
    EXPECT_EQ(state.blocked, row.blocked);
    EXPECT_EQ(state.cleared, row.cleared);
    // No case fills `removing` and both job states are empty, so a busy row here would come from
    // the wrong input.
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(proposalRefusals(proposal, state, allowing()), row.refusals);
    std::vector<std::string> badges;
    // Only the texts are compared, in order; tones and tooltips have their own test below.
    for (const auto& badge : titleBadges(proposal, state)) {
        badges.push_back(badge.text);
    }
    EXPECT_EQ(badges, row.badges);
    EXPECT_EQ(showsGuardWarning(proposal, state), row.guardWarning);
    EXPECT_EQ(showsBlockersLine(proposal, state), row.blockersLine);
}

const std::string holdsGuard = "Holds 3 photos. Remove them one by one.";
const std::string inUseGuard = "In use by pycharm. Quit it and try again.";

// The cases fall into two modes. With `list.deciding` off the rules decide, and a process in
// `inUseBy` is enough to block. With it on the model decides, and only a guard reason blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProposalRowRulesTest,
    ::testing::Values(
        RowCase{"Plain",
                [](CleanupProposal&, std::set<std::string>&, ProposalListFacts&) {},
                false,
                false,
                {},
                {},
                false,
                false},
        RowCase{"Protected",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts&) {
                    // Protection refuses all three actions without making the row blocked, so
                    // neither a badge nor the blockers line appears.
                    p.classification.risk = RiskLevel::protected_;
                },
                false,
                false,
                {protectedText, protectedText, protectedText},
                {},
                false,
                false},
        RowCase{"GroupCanOnlyBeDeleted",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts&) {
                    // Having a value in `members` is what makes a group, not the number in it: a
                    // later test gets the same treatment with an empty one.
                    p.members.emplace(3);
                },
                false,
                false,
                {groupText, groupText, std::nullopt},
                {},
                false,
                false},
        RowCase{"RulesDecideInUse",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts&) {
                    // With no guard reason to quote, the refusals fall back to "it is in use".
                    p.inUseBy = {"pycharm"};
                },
                true,
                false,
                {cannotChangeInUse, cannotChangeInUse, cannotRemoveInUse},
                {"in use"},
                false,
                true},
        RowCase{"RulesDecideInUseWithItsGuard",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts&) {
                    p.inUseBy = {"pycharm"};
                    // The guard's own words take the place of "it is in use" in all three
                    // refusals, and the guard warning appears as well.
                    p.guardReason = inUseGuard;
                },
                true,
                false,
                {"It cannot be changed right now: " + inUseGuard,
                 "It cannot be changed right now: " + inUseGuard,
                 "It cannot be removed right now: " + inUseGuard},
                {"in use"},
                true,
                true},
        RowCase{"ClearedByACheckKeepsItsBadgeAndLine",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    p.inUseBy = {"pycharm"};
                    p.guardReason = inUseGuard;
                    // Clearing goes by the proposal's id. It lifts the refusals and the guard
                    // warning, but `inUseBy` is still filled, so the badge and the line that
                    // offers to stop the process remain.
                    list.unblocked.insert(p.id);
                },
                false,
                true,
                {},
                {"in use"},
                false,
                true},
        RowCase{"ARemovalRefusedInUseOffersToStopWhatHoldsIt",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    // Goes by path, unlike `unblocked`. It adds the blockers line and nothing
                    // else: the row is not blocked and a new attempt is not refused.
                    list.held.insert(p.path);
                },
                false,
                false,
                {},
                {},
                false,
                true},
        RowCase{"AnotherPathRefusedInUseChangesNothing",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    // The paths must be equal; a held path inside the folder does not count for
                    // the folder's row.
                    list.held.insert(p.path + "/inner");
                },
                false,
                false,
                {},
                {},
                false,
                false},
        RowCase{"ClearedButProtected",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    p.inUseBy = {"pycharm"};
                    // Clearing removes the in-use block only. Protection is judged separately and
                    // still refuses everything.
                    p.classification.risk = RiskLevel::protected_;
                    list.unblocked.insert(p.id);
                },
                false,
                true,
                {protectedText, protectedText, protectedText},
                {"in use"},
                false,
                true},
        RowCase{"ModelDecidesAndTheGuardHolds",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    list.deciding = true;
                    // This guard is about what the folder holds, which stopping a process would
                    // not change, so there is a warning but no blockers line.
                    p.guardReason = holdsGuard;
                },
                true,
                false,
                {"It cannot be changed right now: " + holdsGuard,
                 "It cannot be changed right now: " + holdsGuard,
                 "It cannot be removed right now: " + holdsGuard},
                {"cannot be removed now"},
                true,
                false},
        RowCase{"ModelDecidesInUseWithoutAGuard",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    list.deciding = true;
                    // The same process blocks the row when the rules decide. Here it has no effect
                    // at all, not even a badge.
                    p.inUseBy = {"pycharm"};
                },
                false,
                false,
                {},
                {},
                false,
                false},
        RowCase{"ModelDecidesARunningProcessGuard",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    list.deciding = true;
                    // `inUseBy` is empty, so the blockers line comes from the guard's wording
                    // alone. Compare the "Holds 3 photos" case, which differs only in that text
                    // and gets no line.
                    p.guardReason = "A running process works inside this folder.";
                },
                true,
                false,
                {"It cannot be changed right now: A running process works inside this folder.",
                 "It cannot be changed right now: A running process works inside this folder.",
                 "It cannot be removed right now: A running process works inside this folder."},
                {"cannot be removed now"},
                true,
                true},
        RowCase{"WaitingForTheAI",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts& list) {
                    list.deciding = true;
                    // Without a model version the item has not been judged yet. The row says so
                    // but refuses nothing.
                    p.modelVersion.reset();
                },
                false,
                false,
                {},
                {"waiting for the AI"},
                false,
                false},
        RowCase{"NeedsPasswordOrphanContainsOthers",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts&) {
                    // These three facts only inform. Their badges appear together in a fixed
                    // order, and every action stays open.
                    p.needsAdmin = true;
                    p.isOrphanCandidate = true;
                    p.containsOtherProposals = true;
                },
                false,
                false,
                {},
                {"needs your password", "app not installed", "contains items below"},
                false,
                false},
        RowCase{"InUseWinsOverPassword",
                [](CleanupProposal& p, std::set<std::string>&, ProposalListFacts&) {
                    // The password badge is dropped while the item is in use, so the title shows
                    // just the block.
                    p.needsAdmin = true;
                    p.inUseBy = {"pycharm"};
                },
                true,
                false,
                {cannotChangeInUse, cannotChangeInUse, cannotRemoveInUse},
                {"in use"},
                false,
                true}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(ProposalRowRules, ThePlaceChecksDecideOnlyWhenNothingElseRefusesAndAreAskedOnce) {
    const auto proposal = sample();
    const auto state = proposalRowState(proposal, {}, {}, ArchiveState{}, CompressState{});
    int asked = 0;
    // Builds a check that counts its calls. The inner lambda outlives this call, so it copies
    // `answer`, while `asked` is shared by reference.
    const auto counting = [&asked](std::optional<std::string> answer) {
        return [&asked, answer] {
            ++asked;
            return answer;
        };
    };
    // The archive refusal fills its own slot only. The place allows compression, so the third
    // check is asked too, and its `false` becomes the advice text: three calls in all.
    EXPECT_EQ(proposalRefusals(proposal, state,
                               {counting("Not in an archive."), counting(std::nullopt),
                                [&asked] {
                                    ++asked;
                                    return false;
                                }}),
              (ProposalRefusals{"Not in an archive.",
                                "This kind of data does not get smaller with the system's "
                                "compression (already packed, or rebuilt anyway).",
                                std::nullopt}));
    EXPECT_EQ(asked, 3);
    asked = 0;
    // Now the compress place refuses, so the third check is skipped and the count stops at 2.
    EXPECT_EQ(proposalRefusals(proposal, state,
                               {counting(std::nullopt), counting("On a cloud folder."),
                                [&asked] {
                                    ++asked;
                                    return true;
                                }}),
              (ProposalRefusals{std::nullopt, "On a cloud folder.", std::nullopt}));
    EXPECT_EQ(asked, 2) << "a refusal of the place makes the advice moot";

    auto grouped = proposal;
    // An empty member list is enough to make it a group.
    grouped.members.emplace();
    asked = 0;
    // The refusals themselves are ignored here; the call is made for its count.
    proposalRefusals(grouped, proposalRowState(grouped, {}, {}, ArchiveState{}, CompressState{}),
                     {counting(std::nullopt), counting(std::nullopt), [&asked] {
                          ++asked;
                          return true;
                      }});
    EXPECT_EQ(asked, 0) << "nothing on disk is looked at for a group";
}

// What the rows' rules read of the Clean up area and of the jobs.
struct RowHolders {
    std::set<std::string> removing;
    ArchiveState archive;
    CompressState compress;
};

// `archivingNow` is the file name of the item the archive job is working on, if there is one.
// `queued` matters for removals: it chooses between "Waiting…" and "Moving to quarantine…". An
// empty `expected` means that the row is not busy.
struct BusyCase {
    const char* name;
    std::function<void(RowHolders&)> setUp;
    std::optional<std::string> archivingNow;
    bool queued;
    std::optional<std::string> expected;
};

class ProposalBusyTextTest : public ::testing::TestWithParam<BusyCase> {};

TEST_P(ProposalBusyTextTest, NamesTheJobThatHoldsTheItem) {
    const BusyCase& row = GetParam();
    const auto proposal = sample();
    RowHolders holders;
    row.setUp(holders);
    const auto state =
        proposalRowState(proposal, holders.removing, {}, holders.archive, holders.compress);
    // The state and the text must agree: a row is busy exactly when there is a sentence to show
    // for it.
    EXPECT_EQ(state.busy(), row.expected.has_value());
    EXPECT_EQ(proposalBusyText(proposal, state, row.archivingNow, row.queued), row.expected);
}

// The archive and compress jobs know an item by its path, the removal by its id. Mixing them up
// would leave the row idle.
void archiving(RowHolders& s) {
    s.archive.busy.insert("/home/u/.cache/tool");
}
void removing(RowHolders& s) {
    s.removing.insert("0123456789ab-42");
}
void compressing(RowHolders& s) {
    s.compress.busy.insert("/home/u/.cache/tool");
}

// An archiving item shows "Archiving…" when the current name equals the last part of its path,
// here "tool", and "Waiting…" otherwise. When several jobs hold the item, archiving comes before
// removal and removal before compression.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProposalBusyTextTest,
    ::testing::Values(
        BusyCase{"Idle", [](RowHolders&) {}, "tool", false, std::nullopt},
        BusyCase{"ArchivingItNow", archiving, "tool", false, "Archiving…"},
        // Only the file name is compared: another "tool" elsewhere counts too.
        BusyCase{"ArchivingAnItemOfTheSameName", archiving, "tool", false, "Archiving…"},
        BusyCase{"QueuedForArchiving", archiving, "other.bin", false, "Waiting…"},
        BusyCase{"QueuedWithNoCurrentItem", archiving, std::nullopt, false, "Waiting…"},
        BusyCase{"WaitingForRemoval", removing, std::nullopt, true, "Waiting…"},
        BusyCase{"BeingMoved", removing, std::nullopt, false, "Moving to quarantine…"},
        BusyCase{"Compressing", compressing, std::nullopt, false, "Compressing…"},
        BusyCase{"RemovalWinsOverCompression",
                 [](RowHolders& s) {
                     removing(s);
                     compressing(s);
                 },
                 std::nullopt, false, "Moving to quarantine…"},
        BusyCase{"ArchiveWinsOverRemoval",
                 [](RowHolders& s) {
                     // `queued` is true in this case and still does not turn the text into
                     // "Waiting…", because the archive job is looked at first.
                     archiving(s);
                     removing(s);
                 },
                 "tool", true, "Archiving…"}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

TEST(ProposalRowRules, EvidenceBadgesScoreConfidenceAndTheGuard) {
    auto proposal = sample();
    // No score is set yet, so the confidence badge stands alone.
    proposal.classification.confidence = Confidence::medium;
    EXPECT_EQ(evidenceBadges(proposal),
              (std::vector<RowBadge>{{"medium confidence", RowTone::tertiary, {}}}));
    // 39 lies just below the limit at which the score badge changes from the tertiary to the
    // signal tone; 40 below is the first value on the other side.
    proposal.score = 39;
    proposal.guardReason = holdsGuard;
    EXPECT_EQ(evidenceBadges(proposal), (std::vector<RowBadge>{
                                            {"score 39 of 100", RowTone::tertiary, {}},
                                            {"medium confidence", RowTone::tertiary, {}},
                                            {"never recommended on its own", RowTone::tertiary, {}},
                                        }));
    proposal.score = 40;
    // The guard reason from the step before is still set. Being auto-selectable is what removes
    // the "never recommended on its own" badge.
    proposal.autoSelectable = true;
    EXPECT_EQ(evidenceBadges(proposal), (std::vector<RowBadge>{
                                            {"score 40 of 100", RowTone::signal, {}},
                                            {"medium confidence", RowTone::tertiary, {}},
                                        }));
    proposal.isOrphanCandidate = true;
    const auto badges = titleBadges(proposal, {});
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_EQ(badges[0].tooltip, "A missing app does not prove the data is unused");
    EXPECT_EQ(badges[0].tone, RowTone::secondary);
}

// Removing at once needs both conditions: the item may be preselected and does not ask for its own
// confirmation. The three steps flip one flag at a time, and the last shows that the confirmation
// wins.
TEST(ProposalRowRules, DeleteGoesAtOnceOnlyForAPreselectedItemWithoutItsOwnConfirmation) {
    auto proposal = sample();
    EXPECT_EQ(deleteRoute(proposal), DeleteRoute::confirmFirst);
    proposal.autoSelectable = true;
    EXPECT_EQ(deleteRoute(proposal), DeleteRoute::removeAtOnce);
    proposal.requiresIndividualConfirmation = true;
    EXPECT_EQ(deleteRoute(proposal), DeleteRoute::confirmFirst);
}

TEST(ProposalRowText, SizeBlockLinksAndSizeLine) {
    // Amounts use decimal units and three significant digits, so 1,240,000,000 bytes read 1.24 GB;
    // negative amounts become 0 B.
    EXPECT_EQ(reclaimAmount(-5), "0 B");
    EXPECT_EQ(reclaimAmount(1'240'000'000), "1.24 GB");
    EXPECT_EQ(certaintyText(ReclaimCertainty::exact), "exact");
    EXPECT_EQ(certaintyText(ReclaimCertainty::likelyLower), "may free less");
    EXPECT_EQ(certaintyText(ReclaimCertainty::unknown), "unknown");
    EXPECT_FALSE(certaintyWarns(ReclaimCertainty::exact));
    EXPECT_TRUE(certaintyWarns(ReclaimCertainty::likelyLower));
    EXPECT_TRUE(certaintyWarns(ReclaimCertainty::unknown));
    EXPECT_EQ(changedText("yesterday"), "changed yesterday");
    EXPECT_EQ(toolLinkText(NativeCommandID::brewCleanup), "Use Homebrew cleanup instead…");
    SizeEstimate size;
    size.allocated = 2'000'000;
    // A negative logical size is shown as 0 B and leaves the size on disk as it is.
    size.logical = -1;
    EXPECT_EQ(sizeLine(size, 12'345), "On disk 2.00 MB · file size 0 B · 12,345 files");
    EXPECT_EQ(blockedRefusal(ProposalRowText::cannotRemove, std::nullopt), cannotRemoveInUse);
}

TEST(BlockersLineText, DetailNamesTheWorkingFolderFromHome) {
    const std::string home = "/home/ada";
    // The home is shortened to "~" only where "/home/ada/" with its slash begins the path. So
    // /home/adam/x stays whole, and so does /home/ada itself, while /home/ada/ becomes "~/". The
    // app bundle is mentioned only when no working folder is known, as the row with both values
    // shows.
    const struct {
        std::optional<std::string> workingDirectory;
        std::optional<std::string> appBundle;
        std::string expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "process 4120"},
        {"/home/ada/Projects/app", "/opt/App", "process 4120 · working in ~/Projects/app"},
        {"/home/ada", std::nullopt, "process 4120 · working in /home/ada"},
        {"/home/ada/", std::nullopt, "process 4120 · working in ~/"},
        {"/home/adam/x", std::nullopt, "process 4120 · working in /home/adam/x"},
        {"/srv/data", std::nullopt, "process 4120 · working in /srv/data"},
        {std::nullopt, "/opt/App", "process 4120 · uses this data"},
    };
    for (const auto& row : cases) {
        const RunningProcess process{4120, "code", "/usr/bin/code", row.workingDirectory,
                                     row.appBundle};
        EXPECT_EQ(processDetail(process, home), row.expected);
    }
}

TEST(BlockersLineText, StopKindsAndTheirTexts) {
    const RunningProcess process{4120, "code", "/usr/bin/code", std::nullopt, std::nullopt};
    // The first argument wins: when it is true the stop is forced, whatever the second says.
    // Otherwise the second chooses between quitting and stopping.
    EXPECT_EQ(stopKind(true, true), StopKind::forced);
    EXPECT_EQ(stopKind(false, true), StopKind::quit);
    EXPECT_EQ(stopKind(false, false), StopKind::stop);
    EXPECT_EQ(
        stopTexts(StopKind::forced, process),
        (StopTexts{"Force stop", "Ends it at once, without letting it save.", "Force code to stop?",
                   "It did not end when asked. Forcing it loses anything it has not "
                   "saved."}));
    // Quit and stop share the same tooltip, but the stop question adds the process number, and its
    // text warns that unsaved work is lost.
    EXPECT_EQ(stopTexts(StopKind::quit, process),
              (StopTexts{"Quit", "Asks it to finish; an app can save first.", "Quit code?",
                         "The app is asked to quit, as with Ctrl+Q; it may ask to save first."}));
    EXPECT_EQ(
        stopTexts(StopKind::stop, process),
        (StopTexts{"Stop", "Asks it to finish; an app can save first.", "Stop code (process 4120)?",
                   "Anything it is doing is interrupted and unsaved work in it is lost."}));
    // Four processes fit without this line, so it counts the ones beyond them: 5 gives 1 more, 11
    // gives 7 more.
    EXPECT_EQ(moreProcessesText(4), std::nullopt);
    EXPECT_EQ(moreProcessesText(5), "and 1 more");
    EXPECT_EQ(moreProcessesText(11), "and 7 more");
}

TEST(ToolCleanupsText, AvailableSubtitleTotalAndEstimates) {
    // The predicate names Docker first, yet the result starts with Homebrew: the order is that of
    // `availableTools`, not of the question asked.
    const auto available = availableTools([](NativeCommandID id) {
        return id == NativeCommandID::dockerBuilderPrune || id == NativeCommandID::brewCleanup ||
               id == NativeCommandID::npmCacheClean;
    });
    EXPECT_EQ(available, (std::vector<NativeCommandID>{NativeCommandID::brewCleanup,
                                                       NativeCommandID::npmCacheClean,
                                                       NativeCommandID::dockerBuilderPrune}));
    EXPECT_EQ(toolsSubtitle(1), "1 installed tool has its own clean-up command. They know best "
                                "what they can drop, and delete it directly.");
    EXPECT_EQ(toolsSubtitle(2), "2 installed tools have their own clean-up command. They know "
                                "best what they can drop, and delete it directly.");

    using Kind = ToolReclaim::Kind;
    // The total adds what a command frees and what a cache holds, but not a store, since pruning
    // drops only the unused part of it. So 1,000,000 + 2,000,000 + 7,000,000 gives 3,000,000. A
    // tool that is not available adds nothing even if it was measured.
    const struct {
        const char* name;
        ToolReclaims reclaims;
        std::int64_t total;
    } totals[] = {
        {"nothing measured", {}, 0},
        {"only a store", {{NativeCommandID::brewCleanup, ToolReclaim{9'000, Kind::store}}}, 0},
        {"only unknown", {{NativeCommandID::brewCleanup, std::nullopt}}, 0},
        {"frees and cache",
         {{NativeCommandID::brewCleanup, ToolReclaim{1'000'000, Kind::frees}},
          {NativeCommandID::npmCacheClean, ToolReclaim{2'000'000, Kind::cache}},
          {NativeCommandID::dockerBuilderPrune, ToolReclaim{7'000'000, Kind::store}}},
         3'000'000},
        {"an unavailable tool adds nothing",
         {{NativeCommandID::pipCachePurge, ToolReclaim{5'000'000, Kind::cache}}},
         0},
    };
    for (const auto& row : totals) {
        EXPECT_EQ(toolsTotal(available, row.reclaims), row.total) << row.name;
    }
    // A total of zero gives no text at all, not "about 0 B".
    EXPECT_EQ(toolsTotalText(0), std::nullopt);
    EXPECT_EQ(toolsTotalText(1), "about 1 B");
    EXPECT_EQ(toolsTotalText(3'000'000), "about 3.00 MB");

    // Absence and an empty value differ: a tool missing from the map is still being measured, as
    // Homebrew is here, while one mapped to nullopt was measured without a result.
    const ToolReclaims reclaims{
        {NativeCommandID::npmCacheClean, std::nullopt},
        {NativeCommandID::pnpmStorePrune, ToolReclaim{0, Kind::store}},
        {NativeCommandID::yarnCacheClean, ToolReclaim{-4, Kind::cache}},
        {NativeCommandID::uvCacheClean, ToolReclaim{1'500'000, Kind::frees}},
    };
    EXPECT_EQ(toolEstimate(NativeCommandID::brewCleanup, reclaims),
              (ToolEstimate{"measuring…", false, EstimateTone::tertiary, std::nullopt}));
    EXPECT_EQ(toolEstimate(NativeCommandID::npmCacheClean, reclaims),
              (ToolEstimate{"size unknown", false, EstimateTone::tertiary, std::nullopt}));
    EXPECT_EQ(toolEstimate(NativeCommandID::pnpmStorePrune, reclaims),
              (ToolEstimate{"nothing to free", true, EstimateTone::tertiary,
                            "store size; prune drops the unused part"}));
    // A cache measured at -4 shows "0 B" as a normal figure, whereas the store of size 0 above
    // reads "nothing to free".
    EXPECT_EQ(toolEstimate(NativeCommandID::yarnCacheClean, reclaims),
              (ToolEstimate{"0 B", true, EstimateTone::ink, "cache size"}));
    EXPECT_EQ(toolEstimate(NativeCommandID::uvCacheClean, reclaims),
              (ToolEstimate{"1.50 MB", true, EstimateTone::ink, "the tool's own estimate"}));
}

// Package files are counted exactly, so the figure carries no "about". Units are decimal: 4096
// bytes are 4.096 KB, shown as 4.10 KB. A single file takes the singular.
TEST(ToolCleanupsText, PackageDownloadsShowTheirExactSizeAndNumber) {
    const struct {
        PackageDownloads::Files files;
        ToolEstimate estimate;
    } cases[] = {
        {{612'000'000, 182}, {"612 MB", true, EstimateTone::ink, "182 package files"}},
        {{4096, 1}, {"4.10 KB", true, EstimateTone::ink, "1 package file"}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(packageDownloadsEstimate(each.files), each.estimate) << each.estimate.figure;
    }
}

} // namespace
} // namespace orvane
