#pragma once
// The rules and texts of the Clean up screen's proposal list: which proposals it lists under
// the filter, search and category, in which order and on which page; the totals of its
// category tabs; and the notices, progress panel, recommended bar and captions around it.

#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

namespace ProposalListText {
inline constexpr int pageSize = 50;
inline constexpr const char* scanFirstTitle = "Scan first";
inline constexpr const char* scanFirstMessage =
    "Suggestions are built from the storage index. A quick scan covers the usual candidates.";
inline constexpr const char* partialTitle = "Only part of this computer has been scanned";
inline constexpr const char* partialMessage =
    "The list below covers just the folders of the last partial scan. Scan the whole home "
    "folder and the system data areas (a few minutes, read-only) to see everything that can go.";
inline constexpr const char* scanning = "Scanning…";
inline constexpr const char* scanNow = "Scan my computer now";
inline constexpr const char* preparingTitle = "Preparing the list for the AI…";
inline constexpr const char* preparingDetail =
    "Collecting folders, attachments, identical copies and background jobs.";
inline constexpr const char* modelNoticeTitle = "AI model";
inline constexpr const char* rulesNoticeTitle = "The built-in rules are deciding";
inline constexpr const char* quarantineNote =
    "All of it goes to the Quarantine first, so you can put any of it back. Or use Delete on a "
    "single row.";
inline constexpr const char* singleRowNote = "Or use Delete on a single row.";
inline constexpr const char* deleteAllRecommended = "Delete all recommended…";
inline constexpr const char* deleteAllGlyph = "⌫";
inline constexpr const char* estimateTip =
    "The estimate can be higher than what is really freed: hard links, clones and local "
    "snapshots can keep space in use. After cleaning, Kestrin reports the measured change.";
inline constexpr const char* attachmentsTitle =
    "Attachments and identical copies are still being looked at";
inline constexpr const char* attachmentsMessage =
    "This reads your Documents, Downloads, mail and message folders; the rest of the list does "
    "not wait for it.";
inline constexpr const char* searchPrompt = "Search name, path or app";
inline constexpr const char* rebuild = "Rebuild the list";
inline constexpr const char* rebuildTip = "Looks at everything again with the current scan";
} // namespace ProposalListText

// Whether the filter keeps `proposal`: 0 the auto-selectable ones, 2 those a language model
// offers, any other value all.
bool keptByFilter(const CleanupProposal& proposal, std::int64_t filter);

// The fields a search looks in, in order: title, path, category title, owner, the model's
// reason.
std::vector<std::optional<std::string>> searchFields(const CleanupProposal& proposal);

// One evaluation of the list over the visible proposals. It points to the proposals it was
// made from, which must outlive it.
struct ProposalListing {
    // Filtered and searched, in the model's order.
    std::vector<const CleanupProposal*> list;
    // The categories that have proposals in `list`, largest total first (ties: the later
    // title first).
    std::vector<DataCategory> order;
    // Per category: bytes on disk without the proposals that contain others, and the number
    // of proposals, those included.
    std::map<DataCategory, std::int64_t> groupTotal;
    std::map<DataCategory, std::int64_t> groupCount;
    // The same over the whole list (the "All" tab).
    std::int64_t total = 0;
    std::int64_t count = 0;
    // The chosen category while it has proposals in `list`; none otherwise.
    std::optional<DataCategory> effectiveCategory;
    // The effective category's proposals, or the whole list, largest first (ties: the later
    // id first).
    std::vector<const CleanupProposal*> rows;

    std::int64_t totalOf(DataCategory category) const;
    std::int64_t countOf(DataCategory category) const;
};

// `matches` decides the search (null: no search).
ProposalListing proposalListing(std::span<const CleanupProposal* const> visible,
                                std::int64_t filter,
                                const std::function<bool(const CleanupProposal&)>& matches,
                                std::optional<DataCategory> category);

// What "Delete all recommended…" takes: the visible auto-selectable proposals that contain no
// other proposal, whatever the filter, search or category.
std::vector<const CleanupProposal*>
recommendedProposals(std::span<const CleanupProposal* const> visible);

// No scanned root, given by its kind, covers the whole home folder or a whole volume (also
// with no roots).
bool onlyPartlyScanned(const std::vector<ScanKind>& rootKinds);

// The language model's progress panel.
struct ModelProgress {
    std::string title;
    std::string detail;
    std::optional<double> fraction;
    std::optional<std::string> figure;

    friend bool operator==(const ModelProgress&, const ModelProgress&) = default;
};

// Shown while a model decides and it judges or the list is being prepared.
std::optional<ModelProgress> modelProgress(const std::optional<std::string>& decidingModel,
                                           bool judging, bool proposalsLoading, std::int64_t judged,
                                           std::int64_t toJudge);

std::string deciderNoticeTitle(const std::optional<std::string>& decidingModel);

// The recommended bar's first line: "3 recommended items, " before the bytes (shown bold),
// then ".".
struct RecommendedLine {
    std::string lead;
    std::string bytes;
    std::string end;

    friend bool operator==(const RecommendedLine&, const RecommendedLine&) = default;
};
RecommendedLine recommendedLine(std::size_t count, std::int64_t estimatedReclaimable);
std::string recommendedNote(bool quarantineEnabled);

// The empty list's notice.
std::string emptyListTitle(bool proposalsLoading, const std::string& query);
std::string emptyListMessage(bool proposalsLoading, std::int64_t filter);

// Under the list once the judgement has ended: who judged it.
std::string deciderCaption(const std::string& decidingModel);

} // namespace orvane
