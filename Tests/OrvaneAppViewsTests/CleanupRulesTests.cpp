/*
 * Checks the text and list logic behind a cleanup screen by calling plain functions and comparing
 * their results with exact expected values. Wording, status lines, launch settings and
 * confirmation texts run as parameterised tables, where a case struct holds input and expected
 * output and one test body serves the whole table. Small builder functions make totals, presets
 * and proposals with sensible values, so a case spells out just what matters to it. The list tests
 * share a fixture of five proposals, which GoogleTest builds afresh for each test; the listing
 * works on pointers into that fixture's vector, so the vector has to outlive the listing and keep
 * its elements in place.
 */
#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Views/Cleanup/CategoryTabsText.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupRules.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupText.hpp"
#include "OrvaneApp/Views/Cleanup/ConsequenceText.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalListRules.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommand.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <numeric>

namespace orvane {
namespace {

// --- Consequence wording -----------------------------------------------------------------------

struct ConsequenceCase {
    // Becomes the last part of the GoogleTest test name through the lambda at the end of the
    // table, so it must be unique within the table and hold only letters, digits and underscores.
    const char* name;
    const char* text;
    // The head keeps its original capital here even where the shown phrase lowers it: split only
    // cuts the text and adjusts the tail, while the head is adapted later, when it is joined to
    // the lead-in.
    Consequence::Parts parts;
    // What the row shows after "If removed: ".
    const char* shown;
};

class ConsequenceTable : public ::testing::TestWithParam<ConsequenceCase> {};

// Holds three functions to one another: split gives the parts, phrase gives them as one string,
// and text gives styled runs. The expected runs are rebuilt from split and continuing instead of
// being listed in the table, so a change to either shows up here as a mismatch with text unless
// text follows it.
TEST_P(ConsequenceTable, SplitsAndContinuesTheLeadIn) {
    const auto& row = GetParam();
    EXPECT_EQ(Consequence::split(row.text), row.parts);
    EXPECT_EQ(Consequence::phrase(row.text), row.shown);
    std::vector<Consequence::Run> runs{{Consequence::Run::Role::leadIn, "If removed: "}};
    const auto split = Consequence::split(row.text);
    runs.push_back({Consequence::Run::Role::head, Consequence::continuing(split.head)});
    // Without a tail there must be no third run, and so no dangling comma: "Some settings reset,"
    // ends as the lead-in plus "some settings reset".
    if (split.tail) {
        // The comma and space belong to the tail's run, whatever mark stood in the source. "Logs
        // go; Nobody reads them" therefore yields the run ", Nobody reads them".
        runs.push_back({Consequence::Run::Role::tail, ", " + *split.tail});
    }
    EXPECT_EQ(Consequence::text(row.text), runs);
}

// One character past the furthest colon that still splits; the table's ColonAt32Splits case holds
// the near side of that limit.
const std::string colonAfter33 = std::string(33, 'x') + ": later";

// The rows pin these rules. A colon with up to 32 characters before it wins, and the tail's first
// letter is lowered unless it is the word "I". Otherwise a comma or semicolon splits and the tail
// keeps its case. The head is lowered in the phrase when its first word is on a fixed list:
// "Downloads disappear" becomes "downloads disappear", but "Builds slow down" stays. Length is
// counted in characters as read, so letters made of two code points must not use up the limit
// twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsequenceTable,
    ::testing::Values(ConsequenceCase{"ColonLowersTheTail",
                                      "Nothing is lost: Caches are rebuilt",
                                      {"Nothing is lost", "caches are rebuilt"},
                                      "nothing is lost, caches are rebuilt"},
                      ConsequenceCase{"CapitalIStays",
                                      "Lost for good: I cannot restore this",
                                      {"Lost for good", "I cannot restore this"},
                                      "Lost for good, I cannot restore this"},
                      ConsequenceCase{"NamesAreLoweredToo",
                                      "Builds slow down: Xcode indexes again",
                                      {"Builds slow down", "xcode indexes again"},
                                      "Builds slow down, xcode indexes again"},
                      ConsequenceCase{"OrdinaryHead",
                                      "Downloads disappear: the app fetches them again",
                                      {"Downloads disappear", "the app fetches them again"},
                                      "downloads disappear, the app fetches them again"},
                      ConsequenceCase{"AOnlyAsAWholeWord",
                                      "Apps stop working: they need this",
                                      {"Apps stop working", "they need this"},
                                      "Apps stop working, they need this"},
                      ConsequenceCase{"LowerCaseNothingIsNotOrdinary",
                                      "nothing happens: fine",
                                      {"nothing happens", "fine"},
                                      "nothing happens, fine"},
                      ConsequenceCase{"CommaSplitsBeforeAFarColon",
                                      "Some files, and then a colon far away: here",
                                      {"Some files", "and then a colon far away: here"},
                                      "some files, and then a colon far away: here"},
                      ConsequenceCase{"CommaSplit",
                                      "Cached files, rebuilt on next launch",
                                      {"Cached files", "rebuilt on next launch"},
                                      "cached files, rebuilt on next launch"},
                      ConsequenceCase{"SemicolonSplitKeepsTheTailsCase",
                                      "Logs go; Nobody reads them",
                                      {"Logs go", "Nobody reads them"},
                                      "Logs go, Nobody reads them"},
                      ConsequenceCase{"TrailingCommaHasNoTail",
                                      "Some settings reset,",
                                      {"Some settings reset", std::nullopt},
                                      "some settings reset"},
                      ConsequenceCase{"SpacesAroundTheColonGoSpacesBeforeACommaStay",
                                      "  \n The cache :  Rebuilt \n",
                                      {"The cache", "rebuilt"},
                                      "the cache, rebuilt"},
                      ConsequenceCase{"SpaceBeforeCommaStays",
                                      "Your data , kept",
                                      {"Your data ", "kept"},
                                      "your data , kept"},
                      ConsequenceCase{"NoMarks",
                                      "  Everything is downloaded again  ",
                                      {"Everything is downloaded again", std::nullopt},
                                      "Everything is downloaded again"},
                      ConsequenceCase{"ColonAt32Splits",
                                      "abcdefghijklmnopqrstuvwxyzabcdef: Tail",
                                      {"abcdefghijklmnopqrstuvwxyzabcdef", "tail"},
                                      "abcdefghijklmnopqrstuvwxyzabcdef, tail"},
                      // Accented letters written with a combining mark count as one character each.
                      ConsequenceCase{
                          "CharactersAsReadersSeeThem",
                          "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                          "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                          "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                          "e\u0301e\u0301: Tail",
                          {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                           "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                           "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                           "e\u0301e\u0301",
                           "tail"},
                          "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                          "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                          "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                          "e\u0301e\u0301, tail"}),
    [](const auto& info) { return std::string(info.param.name); });

// Marks the outer limits of both searches, so that a long sentence is not cut at a mark deep
// inside it. Shown text is then the sentence itself, with nothing in the tail.
TEST(Consequence, FarMarksDoNotSplit) {
    // A colon after 33 characters, then no comma within 60: the whole text is the head.
    EXPECT_EQ(Consequence::split(colonAfter33), (Consequence::Parts{colonAfter33, std::nullopt}));
    // Here 61 characters stand before the comma, one more than allowed, so the text stays whole.
    const std::string commaAfter61 = std::string(61, 'y') + ", tail";
    EXPECT_EQ(Consequence::split(commaAfter61), (Consequence::Parts{commaAfter61, std::nullopt}));
    // With exactly 60 characters before the comma the split still happens, which makes the limit
    // inclusive.
    const std::string commaAt60 = std::string(60, 'y') + ", tail";
    EXPECT_EQ(Consequence::split(commaAt60), (Consequence::Parts{std::string(60, 'y'), "tail"}));
}

// The check decides whether a head may lose its capital after the lead-in, so a wrong match would
// lower the start of a word that should keep it. It compares the whole first word and its exact
// case: "Files go" passes, while "Filesystem" and "THE cache" do not.
TEST(Consequence, OrdinaryWordsAreWholeFirstWordsExactly) {
    // "  The cache" shows that leading spaces are skipped before the first word is read.
    for (const char* head : {"Nothing", "None at all", "  The cache", "Downloads", "A file",
                             "Files go", "Settings reset", "Cached data"}) {
        EXPECT_TRUE(Consequence::ordinary(head)) << head;
    }
    // Empty and blank heads have no first word and must give false. A leading tab is not skipped
    // as spaces are, so "\tThe cache" fails although "  The cache" passes.
    for (const char* head :
         {"", "   ", "nothing", "Apps", "THE cache", "Anything", "Filesystem", "\tThe cache"}) {
        EXPECT_FALSE(Consequence::ordinary(head)) << head;
    }
    EXPECT_EQ(Consequence::continuing("The cache"), "the cache");
    EXPECT_EQ(Consequence::continuing("Apps stop"), "Apps stop");
}

// --- Paging and de-duplication ---------------------------------------------------------------

TEST(PagingRules, PagesOfOneHundredAndTwentyRows) {
    // 120 rows at 50 a page make two full pages and a last one of 20, so the short page is covered
    // as well.
    std::vector<int> numbers(120);
    // Every element equals its own index, so the values at the front and back of a page are also
    // the row positions it covers.
    std::iota(numbers.begin(), numbers.end(), 0);
    const std::span<const int> all(numbers);
    // Index 9 lies past the end and must give the same rows as index 2, the last page. That keeps
    // something on screen when the list shrinks while a late page is open.
    const struct {
        int index;
        int first;
        int last;
    } cases[] = {{0, 0, 49}, {1, 50, 99}, {2, 100, 119}, {9, 100, 119}};
    for (const auto& testCase : cases) {
        const auto shown = page(all, testCase.index, 50);
        // Stops the test before front and back are called, since both are undefined on an empty
        // span.
        ASSERT_FALSE(shown.empty()) << testCase.index;
        EXPECT_EQ(shown.front(), testCase.first) << testCase.index;
        EXPECT_EQ(shown.back(), testCase.last) << testCase.index;
    }
    // With no rows there is no last page to fall back to, so a high index must give an empty
    // result rather than an offset outside the span.
    EXPECT_TRUE(page(std::span<const int>(), 4, 50).empty());
    // A page size below zero means no paging: the whole list comes back, and index 3 is ignored.
    EXPECT_EQ(page(all, 3, -5).size(), 120u);
}

// Order is that of first appearance, not sorted order, and later repeats are dropped: the second
// "d1" and "d2" vanish while "d3" keeps its place after them.
TEST(PagingRules, UniquedKeepsFirstAppearances) {
    EXPECT_EQ(uniqued(std::vector<std::string>{"d1", "d2", "d1", "d3", "d2"}),
              (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_TRUE(uniqued(std::vector<int>{}).empty());
    EXPECT_EQ(uniqued(std::vector<int>{5, 5, 5}), std::vector<int>{5});
}

// --- The screen's frame ------------------------------------------------------------------------

app::CleanupTotals totals(std::int64_t recommended, std::int64_t yourCall,
                          std::int64_t everything = 3, bool scanned = true) {
    // The two per-group item counts keep their defaults here, because the status line is tested on
    // byte sums and the overall count. A test that needs those counts sets them itself.
    app::CleanupTotals made;
    made.recommended = recommended;
    made.yourCall = yourCall;
    made.everythingCount = everything;
    made.scanned = scanned;
    return made;
}

struct StatusCase {
    const char* name;
    app::CleanupTotals totals;
    CleanupStatusFacts facts;
    const char* status;
};

class StatusTable : public ::testing::TestWithParam<StatusCase> {};

// The rules are tried in a fixed order and the first that fits gives the text, so a row can set
// facts for several rules at once to prove which one wins.
TEST_P(StatusTable, FirstRuleThatAppliesSpeaks) {
    EXPECT_EQ(cleanupStatus(GetParam().totals, GetParam().facts), GetParam().status);
}

// Serves two tables: as a byte sum that must not overflow when doubled, and as the biggest filter
// number that can still be parsed.
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

// Scanning beats judging, and a missing scan beats any figures. Judging with nothing to judge
// falls through to the loading text, which in turn gives way once the list has entries. After that
// the byte sums decide, in decimal units: 5,000,000 and 2,000,000 give "7.00 MB". Two maximal sums
// stay at the 64-bit maximum, about 9223372 TB, instead of wrapping to a negative number, and a
// sum of -4 counts as nothing to offer.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTable,
    ::testing::Values(
        StatusCase{"Scanning",
                   totals(5, 5),
                   {.scanning = true, .judging = true, .modelToJudge = 3},
                   "Scanning. This only reads; the list fills in when it is done."},
        StatusCase{"NotScanned",
                   totals(5, 5, 3, false),
                   {},
                   "Scan this computer to see what can go. Scanning only reads, and takes a few "
                   "minutes."},
        StatusCase{"Judging",
                   totals(5, 5),
                   {.judging = true, .modelJudged = 3, .modelToJudge = 7},
                   "The AI is going through what was found: 3 of 7 so far."},
        StatusCase{"JudgingNothingFallsThrough",
                   totals(0, 0, 0),
                   {.judging = true, .proposalsLoading = true},
                   "Going through what the last scan found…"},
        StatusCase{"LoadingWithEarlierProposals",
                   totals(5'000'000, 0, 4),
                   {.proposalsLoading = true},
                   "5.00 MB is recommended: removing it loses nothing."},
        StatusCase{"Both",
                   totals(5'000'000, 2'000'000),
                   {},
                   "7.00 MB can be freed. 5.00 MB is recommended: removing it loses nothing."},
        StatusCase{"BothSaturate",
                   totals(largest, largest),
                   {},
                   "9223372 TB can be freed. 9223372 TB is recommended: removing it loses "
                   "nothing."},
        StatusCase{"OnlyYourCall",
                   totals(0, 2'000'000),
                   {},
                   "Nothing is recommended right now. 2.00 MB is your call, each with what you "
                   "would lose."},
        StatusCase{"NegativeYourCall",
                   totals(5'000'000, -4),
                   {},
                   "5.00 MB is recommended: removing it loses nothing."},
        StatusCase{"Nothing", totals(0, 0), {}, "Nothing to clean up right now."}),
    [](const auto& info) { return std::string(info.param.name); });

// Has no name field, unlike the other case structs, so GoogleTest numbers these cases by their
// position in the table; inserting a row shifts the names of those after it.
struct PresetCase {
    std::map<std::string, std::string> environment;
    CleanupLaunchPresets presets;
};

class PresetTable : public ::testing::TestWithParam<PresetCase> {};

// The variables are passed in as a map, so no case depends on or changes the environment of the
// process running the tests.
TEST_P(PresetTable, ReadsTheThreeVariables) {
    EXPECT_EQ(CleanupLaunchPresets::from(GetParam().environment), GetParam().presets);
}

// Builds the expected value. The defaults, an empty query and no category, are also what must come
// back for variables that are not set.
CleanupLaunchPresets presets(std::int64_t filter, std::string query = {},
                             std::optional<DataCategory> category = std::nullopt) {
    return {filter, std::move(query), category};
}

std::map<std::string, std::string> filter(const char* value) {
    return {{"KESTRIN_CLEANUP_FILTER", value}};
}

// The value is the category's displayed title and not its identifier in code, as the table's
// "Build artifacts" and "buildArtifact" rows show.
std::map<std::string, std::string> category(const char* value) {
    return {{"KESTRIN_CLEANUP_CATEGORY", value}};
}

// A filter must be a whole integer from first to last character, with an optional single sign;
// otherwise it becomes 0. So "+1" gives 1, while "1a", " 1" and "+-2" give 0, as does a number one
// above the 64-bit maximum. Numbers without a tab of their own, such as 7 and -1, pass through
// unchanged. Category titles must match exactly, including case and spaces, and the query keeps
// its surrounding spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetTable,
    ::testing::Values(PresetCase{{}, presets(0)}, PresetCase{filter("2"), presets(2)},
                      PresetCase{filter("+1"), presets(1)}, PresetCase{filter("7"), presets(7)},
                      PresetCase{filter("-1"), presets(-1)}, PresetCase{filter("1a"), presets(0)},
                      PresetCase{filter("1.0"), presets(0)}, PresetCase{filter(" 1"), presets(0)},
                      PresetCase{filter(""), presets(0)}, PresetCase{filter("+"), presets(0)},
                      PresetCase{filter("+-2"), presets(0)},
                      PresetCase{filter("9223372036854775807"), presets(largest)},
                      PresetCase{filter("9223372036854775808"), presets(0)},
                      PresetCase{category("Build artifacts"),
                                 presets(0, {}, DataCategory::buildArtifact)},
                      PresetCase{category("buildArtifact"), presets(0)},
                      PresetCase{category("build artifacts"), presets(0)},
                      PresetCase{category("Caches "), presets(0)},
                      PresetCase{{{"KESTRIN_CLEANUP_QUERY", "  node  "}}, presets(0, "  node  ")}));

// A segment's value and its position differ: "Everything" has value 1 but sits last, and "Your
// call" has value 2. Code that selects a segment must therefore go through segmentShowing and must
// not use the filter value as an index.
TEST(CleanupRules, SegmentsCarryTheirValuesAndYourCallOnlyWhileAModelDecides) {
    // The byte sums are 1 and 1 while the item counts set below are 4 and 2, so a label built from
    // the wrong figure would show at once.
    auto figures = totals(1, 1, 9);
    figures.recommendedCount = 4;
    figures.yourCallCount = 2;
    const std::vector<FilterSegment> deciding{
        {"Recommended 4", 0}, {"Your call 2", 2}, {"Everything 9", 1}};
    EXPECT_EQ(filterSegments(figures, true), deciding);
    const std::vector<FilterSegment> rules{{"Recommended 4", 0}, {"Everything 9", 1}};
    EXPECT_EQ(filterSegments(figures, false), rules);
    // Value 2 is found at position 1 and value 1 at position 2, counting from zero.
    EXPECT_EQ(segmentShowing(deciding, 2), 1);
    EXPECT_EQ(segmentShowing(deciding, 1), 2);
    // Without a model there is no "Your call" segment, so a filter still set to 2 highlights
    // nothing. The same holds for 7, even though the listing treats that number as showing
    // everything.
    EXPECT_EQ(segmentShowing(rules, 2), std::nullopt);
    EXPECT_EQ(segmentShowing(rules, 7), std::nullopt);
}

// Makes a proposal with the same figure for allocated and reclaimable size, so tests of order and
// totals do not depend on which of the two is read. Title and path are derived from the id and can
// be predicted in the expected texts.
CleanupProposal proposal(std::string id, std::int64_t allocated,
                         DataCategory category = DataCategory::cache) {
    CleanupProposal made;
    made.id = std::move(id);
    // Reads the member and not the parameter, which was moved from on the line before and no
    // longer has a value to rely on.
    made.title = made.id;
    made.displayPath = "~/.cache/" + made.id;
    made.size.allocated = allocated;
    made.size.estimatedReclaimable = allocated;
    made.classification.category = category;
    return made;
}

struct ConfirmCase {
    const char* name;
    // Applied to a fresh proposal that has just a path to show, so a row names only the fields
    // that add or suppress a paragraph.
    std::function<void(CleanupProposal&)> change;
    const char* text;
};

class ConfirmTable : public ::testing::TestWithParam<ConfirmCase> {};

// Compares the full text, which fixes the order of the paragraphs and the blank line between them
// as well as their wording.
TEST_P(ConfirmTable, CollectsItsParagraphs) {
    CleanupProposal item = proposal("cache", 10);
    GetParam().change(item);
    EXPECT_EQ(confirmText(item), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmTable,
    ::testing::Values(
        ConfirmCase{"PathAlone", [](CleanupProposal&) {}, "~/.cache/cache"},
        ConfirmCase{"EmptyModelTextsAreLeftOut",
                    [](CleanupProposal& item) {
                        // A text that is set but empty must count as absent; otherwise the message
                        // would gain an empty paragraph or a lead-in with nothing after it.
                        item.modelReason = "";
                        item.modelConsequence = "";
                    },
                    "~/.cache/cache"},
        ConfirmCase{"Everything",
                    [](CleanupProposal& item) {
                        item.modelReason = "A cache of the build tool.";
                        // Goes through the same phrasing as the list row: the colon becomes a
                        // comma and both halves are lowered, giving "nothing is lost, caches are
                        // rebuilt" after the lead-in.
                        item.modelConsequence = "Nothing is lost: Caches are rebuilt";
                        item.guardReason = "In use by node.";
                        // Each risk becomes a paragraph of its own, in the given order, after the
                        // guard's reason and before the note on the missing app.
                        item.risks = {"First risk.", "Second risk."};
                        item.isOrphanCandidate = true;
                    },
                    "~/.cache/cache\n\nA cache of the build tool.\n\nIf you remove it: nothing is "
                    "lost, caches are rebuilt\n\nIn use by node.\n\nFirst risk.\n\nSecond "
                    "risk.\n\nThe app it seems to belong to is not installed. That alone does "
                    "not make it safe: other software may still use it."},
        ConfirmCase{"NameKeepsItsCapital",
                    [](CleanupProposal& item) { item.modelConsequence = "Xcode rebuilds it"; },
                    "~/.cache/cache\n\nIf you remove it: Xcode rebuilds it"},
        ConfirmCase{"TheRuleSaysWhatIsLostWithoutAModel",
                    [](CleanupProposal& item) {
                        // Without a consequence from the model, the evidence entry of kind "note"
                        // supplies one, provided that getting the item back costs something. The
                        // "rule" entry never reaches the text. The note passes through the usual
                        // phrasing, so its semicolon turns into a comma.
                        item.classification.regeneration = RegenerationCost::redownload;
                        item.classification.evidence = {
                            {"rule", "Ollama models: matches ~/.ollama/models", "ai.ollama.models"},
                            {"note",
                             "Pulled models can be downloaded again; models you built "
                             "with `ollama create` cannot.",
                             std::nullopt}};
                    },
                    "~/.cache/cache\n\nIf you remove it: Pulled models can be downloaded "
                    "again, models you built with `ollama create` cannot."},
        ConfirmCase{"TheNoteOfWhatComesBackByItselfIsNoConsequence",
                    [](CleanupProposal& item) {
                        // With no cost to get the item back, the note describes the item and not a
                        // loss, so it must not appear after "If you remove it:".
                        item.classification.regeneration = RegenerationCost::none;
                        item.classification.evidence = {
                            {"note", "Diagnostic output; useful only when investigating.",
                             std::nullopt}};
                    },
                    "~/.cache/cache"},
        ConfirmCase{"TheModelsConsequenceComesBeforeTheRules",
                    [](CleanupProposal& item) {
                        item.classification.regeneration = RegenerationCost::rebuild;
                        item.classification.evidence = {
                            {"note", "Compiler output; `cargo build` recreates it.", std::nullopt}};
                        // Both sources are present here, and the model's sentence replaces the
                        // note; the two are not shown together.
                        item.modelConsequence = "Xcode rebuilds it";
                    },
                    "~/.cache/cache\n\nIf you remove it: Xcode rebuilds it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CleanupText, TitlesRecoveryAndLastResult) {
    CleanupProposal untitled = proposal("x", 1);
    // An empty title leaves empty quotation marks in the question; neither the id nor the path
    // steps in for it.
    untitled.title.clear();
    EXPECT_EQ(confirmTitle(untitled), "Delete \u201c\u201d?");
    // The number of resolved restores is left unset and still printed as 0: once one count is
    // worth telling, the sentence lists all four.
    RecoveryReport report;
    report.completed = 2;
    report.rolledBack = 1;
    report.purgeIncomplete = 3;
    EXPECT_EQ(recoveryMessage(report),
              "2 move(s) completed, 1 rolled back, 0 restore(s) resolved, 3 removal(s) left "
              "incomplete. Details are under Quarantine \u203a All changes.");
    // An archive's item back under a kept name is told after the counts, or alone.
    report.archivesKept = {"An archive of \u201c/home/u/v\u201d was interrupted."};
    EXPECT_EQ(recoveryMessage(report),
              "2 move(s) completed, 1 rolled back, 0 restore(s) resolved, 3 removal(s) left "
              "incomplete. Details are under Quarantine \u203a All changes.\nAn archive of "
              "\u201c/home/u/v\u201d was interrupted.");
    // With the counts at their defaults the sentence about them is dropped entirely, so the
    // message does not open with four zeros or a line break.
    EXPECT_EQ(recoveryMessage(RecoveryReport{.archivesKept = report.archivesKept}),
              "An archive of \u201c/home/u/v\u201d was interrupted.");
    EXPECT_EQ(lastResultMessage("", {}), "");
    // Nine detail lines go in and the first six come out, below the summary, which keeps the
    // message short after a large run.
    EXPECT_EQ(lastResultMessage("Moved 9 items.", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
              "Moved 9 items.\n1\n2\n3\n4\n5\n6");
    // The expected text takes the command line from the same definition that the button uses, so a
    // changed command does not break the test. What is pinned is the "Run " in front of it.
    EXPECT_EQ(toolRunButton(NativeCommandID::npmCacheClean),
              "Run " + NativeCommand::of(NativeCommandID::npmCacheClean).commandLine());
    EXPECT_EQ(toolConfirmMessage(NativeCommandID::npmCacheClean),
              NativeCommand::of(NativeCommandID::npmCacheClean).detail +
                  "\n\nThis is the tool's own cleanup. It deletes directly and cannot be undone "
                  "from quarantine.");
}

// --- The proposal list -------------------------------------------------------------------------

std::vector<const CleanupProposal*> pointers(const std::vector<CleanupProposal>& proposals) {
    std::vector<const CleanupProposal*> made;
    // The loop variable has to be a reference: with a copy, the address stored below would point
    // to a temporary that is gone after each pass. The pointers stay valid as long as the caller's
    // vector lives and does not reallocate.
    for (const auto& each : proposals) {
        made.push_back(&each);
    }
    return made;
}

std::vector<std::string> ids(const std::vector<const CleanupProposal*>& proposals) {
    std::vector<std::string> found;
    for (const auto* each : proposals) {
        found.push_back(each->id);
    }
    return found;
}

// Joins the real field list to the real matcher, so the search tests cover both. Absent fields are
// handed on as absent instead of as empty strings, which leaves their handling to the matcher.
bool searchFor(const std::string& query, const CleanupProposal& item) {
    std::vector<std::optional<QString>> fields;
    for (const auto& field : searchFields(item)) {
        fields.push_back(field ? std::optional(QString::fromStdString(*field)) : std::nullopt);
    }
    return design::ListSearch::matches(QString::fromStdString(query), fields);
}

class ProposalListRules : public ::testing::Test {
protected:
    // The sizes are chosen for ties and double counting: three items of 300 bytes test the
    // tie-breaks, and the 900-byte folder stands for a container whose contents are listed too.
    // Without the folder the sum is 300 + 200 + 300 + 300 = 1100.
    ProposalListRules() {
        auto log = proposal("log", 300, DataCategory::log);
        log.autoSelectable = true;
        auto folder = proposal("folder", 900, DataCategory::cache);
        folder.autoSelectable = true;
        folder.containsOtherProposals = true;
        auto inner = proposal("inner", 200, DataCategory::cache);
        inner.autoSelectable = true;
        // The accents are there for the search test, which must find this owner by typing plain
        // "neve".
        inner.ownerName = "Névé Editor";
        auto offered = proposal("offered", 300, DataCategory::cache);
        offered.modelOffers = true;
        offered.modelReason = "Old installer images";
        auto plain = proposal("plain", 300, DataCategory::buildArtifact);
        // Tests rely on this order: the unsorted list comes out in it, and one test reaches the
        // "offered" item by index 3.
        visible = {log, folder, inner, offered, plain};
    }

    ProposalListing listing(std::int64_t filter, const std::string& query = {},
                            std::optional<DataCategory> category = std::nullopt) {
        std::function<bool(const CleanupProposal&)> matches;
        // An empty query leaves the function empty, which means no search at all. A query of
        // blanks still makes a matcher, so that case tests the matcher's own handling of blanks.
        if (!query.empty()) {
            matches = [query](const CleanupProposal& item) { return searchFor(query, item); };
        }
        // The result points into the fixture's vector. A test that changes a proposal has to ask
        // for a new listing to see the effect on filtering.
        return proposalListing(pointers(visible), filter, matches, category);
    }

    std::vector<CleanupProposal> visible;
};

TEST_F(ProposalListRules, FiltersTestOneFieldEach) {
    // Filter 0 goes by the auto-selectable flag alone, so the container folder is in this list
    // although the recommended selection leaves it out.
    EXPECT_EQ(ids(listing(0).list), (std::vector<std::string>{"log", "folder", "inner"}));
    EXPECT_EQ(ids(listing(2).list), std::vector<std::string>{"offered"});
    // Any number other than 0 and 2 is expected to act as "everything"; 7 and -1 stand for values
    // that no tab carries but that can arrive through the launch settings.
    for (const std::int64_t everything : {1, 7, -1}) {
        EXPECT_EQ(listing(everything).list.size(), 5u) << everything;
    }
    // The model's reason stays set, so the now empty list proves that the filter looks at the
    // offer flag and not at the text.
    visible[3].modelOffers = false;
    EXPECT_TRUE(listing(2).list.empty());
}

// Sizes alone would leave three rows tied. Breaking ties by id gives one fixed order, so a row
// cannot drift between pages when the list is built again. The input order, still seen in the
// unsorted list, plays no part here.
TEST_F(ProposalListRules, RowsAreLargestFirstWithTheLaterIdBeforeAnEqualOne) {
    // 300 bytes thrice: plain, offered, log in descending id order.
    EXPECT_EQ(ids(listing(1).rows),
              (std::vector<std::string>{"folder", "plain", "offered", "log", "inner"}));
}

// Sums and counts treat containers differently: the folder's 900 bytes are left out because its
// contents already count, yet the folder is still one of the five items. Logs and build artifacts
// tie at 300, and "Logs" comes first because the later title wins.
TEST_F(ProposalListRules, CategoriesByTotalWithoutContainersThenLaterTitleFirst) {
    const auto all = listing(1);
    // Caches 200 + 300 (the folder counts through its items), Logs 300, Build artifacts 300.
    EXPECT_EQ(all.order, (std::vector<DataCategory>{DataCategory::cache, DataCategory::log,
                                                    DataCategory::buildArtifact}));
    EXPECT_EQ(all.totalOf(DataCategory::cache), 500);
    EXPECT_EQ(all.countOf(DataCategory::cache), 3);
    // A category with no items gives 0 and needs no check beforehand.
    EXPECT_EQ(all.totalOf(DataCategory::media), 0);
    EXPECT_EQ(all.total, 1100);
    EXPECT_EQ(all.count, 5);
}

// The requested category is a wish, checked against the filtered list on each call. If nothing in
// that list belongs to it, the listing reports no category in effect and shows all the rows, so
// the user does not face an empty page behind a tab that is gone.
TEST_F(ProposalListRules, ACategoryWithoutItemsIsNotInEffectUntilTheyReturn) {
    auto narrowed = listing(1, {}, DataCategory::log);
    EXPECT_EQ(narrowed.effectiveCategory, DataCategory::log);
    EXPECT_EQ(ids(narrowed.rows), std::vector<std::string>{"log"});
    EXPECT_EQ(narrowed.count, 5) << "the tabs count the whole list";

    // Filter 2 leaves just the "offered" cache item, so the wish for logs cannot be met.
    const auto yourCall = listing(2, {}, DataCategory::log);
    EXPECT_EQ(yourCall.effectiveCategory, std::nullopt);
    EXPECT_EQ(ids(yourCall.rows), std::vector<std::string>{"offered"});
}

// Each query hits one field: the model's reason, the owner, the category title and the path. The
// matches also show that case and accents are ignored. Since the search runs before grouping, the
// tabs cover just what was found: "logs" leaves a single category.
TEST_F(ProposalListRules, SearchLooksInTitlePathCategoryOwnerAndReasonBeforeGrouping) {
    EXPECT_EQ(ids(listing(1, "installer images").list), std::vector<std::string>{"offered"});
    EXPECT_EQ(ids(listing(1, "neve").list), std::vector<std::string>{"inner"});
    EXPECT_EQ(ids(listing(1, "build artifacts").list), std::vector<std::string>{"plain"});
    EXPECT_EQ(ids(listing(1, ".cache/log").list), std::vector<std::string>{"log"});
    const auto logs = listing(1, "logs");
    EXPECT_EQ(logs.order, std::vector<DataCategory>{DataCategory::log});
    EXPECT_EQ(listing(1, "   ").list.size(), 5u);
    EXPECT_TRUE(listing(1, "nowhere").list.empty());
}

// A container's bytes overlap those of its contents, so selecting both would count the same space
// twice. The fixture's folder is auto-selectable and still left out, while "log" and "inner"
// remain.
TEST_F(ProposalListRules, RecommendedLeavesOutContainersWhateverTheFilter) {
    EXPECT_EQ(ids(recommendedProposals(pointers(visible))),
              (std::vector<std::string>{"log", "inner"}));
    // One item takes the singular, and a negative size is shown as "0 B" instead of with a minus
    // sign.
    EXPECT_EQ(recommendedLine(1, -5), (RecommendedLine{"1 recommended item, ", "0 B", "."}));
    EXPECT_EQ(recommendedLine(2, 1'500'000).lead, "2 recommended items, ");
    EXPECT_EQ(recommendedNote(false), "Or use Delete on a single row.");
}

TEST(ProposalListText, PagesOfFiftyOverOneHundredAndTwentyRows) {
    std::vector<CleanupProposal> many;
    for (int index = 0; index < 120; ++index) {
        // Sizes fall from 1000 to 881 as the ids rise from p1000 to p1119, so sorting by size
        // keeps the order of creation and a row's position can be read from its id.
        many.push_back(proposal("p" + std::to_string(1000 + index), 1000 - index));
    }
    const auto listing = proposalListing(pointers(many), 1, {}, std::nullopt);
    // A view over the listing's own rows, so the listing has to stay alive while pages are taken
    // from it; hence the named variable above.
    const std::span<const CleanupProposal* const> rows(listing.rows);
    EXPECT_EQ(page(rows, 0, ProposalListText::pageSize).size(), 50u);
    EXPECT_EQ(page(rows, 1, ProposalListText::pageSize).size(), 50u);
    EXPECT_EQ(page(rows, 2, ProposalListText::pageSize).size(), 20u);
    // Page 5 does not exist, so the last page is shown, and its first row is at position 100:
    // p1100.
    EXPECT_EQ(page(rows, 5, ProposalListText::pageSize).front()->id, "p1100");
}

TEST(ProposalListText, PartialScansProgressAndCaptions) {
    // A scan counts as partial until a full home or full volume scan is among those done; one of
    // the two is enough, whatever else has run.
    EXPECT_TRUE(onlyPartlyScanned({}));
    EXPECT_TRUE(onlyPartlyScanned({ScanKind::developer}));
    EXPECT_FALSE(onlyPartlyScanned({ScanKind::developer, ScanKind::fullHome}));
    EXPECT_FALSE(onlyPartlyScanned({ScanKind::fullVolume}));

    // Progress is shown only with both a model and a running judgement; either one missing gives
    // no value, even while the list is being prepared.
    EXPECT_EQ(modelProgress(std::nullopt, true, true, 1, 2), std::nullopt);
    EXPECT_EQ(modelProgress(std::string("m"), false, false, 1, 2), std::nullopt);
    EXPECT_EQ(modelProgress(std::string("m"), true, true, 1, 2)->title,
              "Preparing the list for the AI…");
    // The item number is the judged count plus one, capped at the total: 0 of 0 stays 0, 3 of 7
    // reads as item 4, and 7 of 7 stays 7. With a total of zero there is no fraction or
    // percentage, since that would divide by zero.
    const auto none = modelProgress(std::string("m"), true, false, 0, 0);
    EXPECT_EQ(none->title, "The AI is going through your computer");
    EXPECT_EQ(none->detail, "Item 0 of 0, largest first. The list below fills in as it goes; "
                            "answers are remembered.");
    EXPECT_EQ(none->fraction, std::nullopt);
    EXPECT_EQ(none->figure, std::nullopt);
    // The "cloud:" prefix of the model's name changes the title to speak of a cloud AI. The figure
    // is rounded to whole per cent: 3 / 7 is 42.86, shown as "43 %".
    const auto some = modelProgress(std::string("cloud:anthropic:claude"), true, false, 3, 7);
    EXPECT_EQ(some->title, "Your cloud AI is going through your computer");
    EXPECT_TRUE(some->detail.starts_with("Item 4 of 7,"));
    EXPECT_DOUBLE_EQ(*some->fraction, 3.0 / 7.0);
    EXPECT_EQ(some->figure, "43 %");
    EXPECT_EQ(modelProgress(std::string("m"), true, false, 7, 7)->detail.substr(0, 11),
              "Item 7 of 7");
    // 1 / 8 is exactly 12.5 per cent, which pins that halves round up.
    EXPECT_EQ(modelProgress(std::string("m"), true, false, 1, 8)->figure, "13 %");

    EXPECT_EQ(deciderNoticeTitle(std::nullopt), "The built-in rules are deciding");
    EXPECT_EQ(deciderNoticeTitle(std::string("m")), "AI model");
    // A name starting with "cloud:" is cut at its colons into provider and model; any other name
    // is taken as the version of the model on this computer.
    EXPECT_EQ(deciderCaption("cloud:anthropic:claude-x"),
              "Judged by your cloud AI (anthropic, claude-x). Nothing is removed until you say "
              "so.");
    // Doubled and trailing colons produce empty pieces, which are dropped, so provider and model
    // are still found.
    EXPECT_EQ(deciderCaption("cloud::custom::m:"),
              "Judged by your cloud AI (custom, m). Nothing is removed until you say so.");
    EXPECT_EQ(deciderCaption("2.1.0"), "Judged on this computer by the Kestrin model 2.1.0. "
                                       "Nothing is removed until you say so.");
}

TEST(ProposalListText, EmptyListTitlesAndMessages) {
    // Building comes before the query: "Nothing matches" would be premature while the list is
    // still incomplete.
    EXPECT_EQ(emptyListTitle(true, "x"), "Building the list…");
    EXPECT_EQ(emptyListTitle(false, "node"), "Nothing matches \u201cnode\u201d");
    EXPECT_EQ(emptyListTitle(false, ""), "Nothing to suggest here");
    // The filter is passed as 2, yet the building text appears, so this check also comes before
    // the choice by filter.
    EXPECT_EQ(emptyListMessage(true, 2), "Looking at folders, attachments, identical copies and "
                                         "background jobs. This takes up to a minute after a "
                                         "scan.");
    EXPECT_EQ(emptyListMessage(false, 0),
              "No item currently meets every condition for a recommendation. The other tabs list "
              "items you can decide on yourself.");
    EXPECT_EQ(emptyListMessage(false, 2),
              "The model has not offered anything for your decision yet.");
    // A filter without a tab of its own falls back to the general message, in line with the
    // listing, which shows everything for it.
    EXPECT_EQ(emptyListMessage(false, 7), "The scan found no cleanup candidates.");
}

// Zero takes the plural, and a negative size is shown as "0 B". The spoken label joins name, size
// and count with commas, so a screen reader gets the whole tab as one phrase.
TEST(CategoryTabsText, ItemsBytesAndLabels) {
    EXPECT_EQ(tabItems(1), "1 item");
    EXPECT_EQ(tabItems(2), "2 items");
    EXPECT_EQ(tabItems(0), "0 items");
    EXPECT_EQ(tabBytes(-3), "0 B");
    EXPECT_EQ(tabAccessibleLabel("Caches", 1'500'000, 3), "Caches, 1.50 MB, 3 items");
}

} // namespace
} // namespace orvane
