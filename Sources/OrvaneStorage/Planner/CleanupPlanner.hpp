#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Planner/CleanupTotals.hpp"
#include "OrvaneStorage/Projects/ProjectActivity.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Platform/PlaceMap.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class AccountOwnership;

// Turns the storage index into reviewed cleanup proposals: finds the indexed items a rule
// can name, classifies them, decides ownership, use, risks and pre-selection, and lists one
// proposal per rule unit with nested ones marked for the totals.
//
// The planner keeps no results between calls: every call reads the index afresh. Its only
// state is fixed at construction, apart from the project-activity dates, which are cached
// for a few minutes inside their own lock. Calls run on the caller's thread; several may
// run at once. Index errors (DatabaseError) pass to the caller unchanged, with no partial
// result; nothing else fails.
class CleanupPlanner {
public:
    // `clock` gives "now" for the idle days of project folders.
    CleanupPlanner(std::shared_ptr<const StorageIndex> index,
                   std::shared_ptr<const RuleEngine> rules,
                   std::shared_ptr<const ProcessActivityProvider> activity,
                   Clock clock = systemClock());

    CleanupPlanner(const CleanupPlanner&) = delete;
    CleanupPlanner& operator=(const CleanupPlanner&) = delete;

    const RuleEngine& rules() const { return *rules_; }
    const StorageIndex& index() const { return *index_; }
    const ProcessActivityProvider& activity() const { return *activity_; }

    // Every indexed item a non-protected rule's pattern names, once each, each folder
    // directly followed by everything beneath it.
    std::vector<IndexedItem> candidates() const;

    // The proposal for one item and its classification, which is adjusted in place (risk
    // or confidence raised, ownership evidence added). `graph` may be null;
    // `runningNames` and `runningIDs` are lower-cased. Always gives a proposal.
    std::optional<CleanupProposal> build(const IndexedItem& item, Classification& classification,
                                         const OwnershipGraph* graph,
                                         const std::set<std::string>& runningNames,
                                         const std::set<std::string>& runningIDs,
                                         bool snapshotsPresent) const;

    // One proposal per rule unit of at least `minSize` allocated bytes (folders that could
    // not be read whatever their size), nothing at or beneath `excluding`, nothing of another
    // person's account (theirs or inside a folder of theirs) nor, in the shared temporary
    // folders, of any other user, nothing beneath an accepted disposable unit, only
    // pre-selected ones unless `includeManualReview`; pre-selected first, then largest reclaimable
    // first, at most `limit` (a negative limit gives none).
    std::vector<CleanupProposal> proposals(const OwnershipGraph* graph, std::int64_t minSize,
                                           bool includeManualReview, bool snapshotsPresent,
                                           std::int64_t limit,
                                           const std::vector<std::string>& excluding) const;

    // The proposal for one indexed path, whatever rule (or none) names it; none when the
    // path is not indexed or is protected.
    std::optional<CleanupProposal> proposal(std::string_view path, const OwnershipGraph* graph,
                                            bool snapshotsPresent) const;

    static CleanupTotals totals(const std::vector<CleanupProposal>& proposals);
    // The same over proposals held elsewhere, without copying them.
    static CleanupTotals totals(std::span<const CleanupProposal* const> proposals);

    // The rule ids that only say where an item lies.
    static const std::set<std::string, std::less<>>& genericLocationRules();

    // 12 lower-case hexadecimal digits of the SHA-256 of `path`, "-", the inode number.
    static std::string proposalID(std::string_view path, std::uint64_t inode);
    // The first 6 bytes of the SHA-256 of `text` as 12 lower-case hexadecimal digits.
    static std::string digest(std::string_view text);

private:
    void addPatternRows(const std::string& pattern,
                        std::vector<std::pair<std::string, IndexedItem>>& found) const;
    std::string projectSentence(const std::string& itemPath) const;
    bool isAnotherUsersItem(const std::string& path, const std::optional<std::string>& userTemp,
                            AccountOwnership& owners) const;
    // An AppImage the installers rule names stays an installer only beside an installed copy
    // of its application; otherwise it becomes one of the downloads.
    void judgeDownloadedAppImage(const IndexedItem& item, Classification& classification,
                                 const OwnershipGraph* graph) const;

    std::shared_ptr<const StorageIndex> index_;
    std::shared_ptr<const RuleEngine> rules_;
    std::shared_ptr<const ProcessActivityProvider> activity_;
    Clock clock_;
    // The user the lists are for: the one who runs this process.
    std::uint32_t viewer_;
    platform::PlaceMap places_;
    mutable ProjectActivity projects_;
};

} // namespace orvane
