/*
 * Works out what the Clean up list shows, as functions that touch no widget or app model and keep
 * nothing between calls. proposalListing carries the main path: filter and search pick the list,
 * the list gives the counts and totals per category, those order the tabs and decide whether the
 * chosen category still holds, and that decides the rows. Each step reads the result of the one
 * before it, so their order matters. The other functions mostly turn counts, flags and the
 * deciding model's name into the texts around the list.
 */
#include "OrvaneApp/Views/Cleanup/ProposalListRules.hpp"

#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// The colon is part of the match, so a local model whose name merely begins with “cloud” still
// counts as local.
constexpr const char* cloudPrefix = "cloud:";

bool isCloud(const std::optional<std::string>& decidingModel) {
    return decidingModel && decidingModel->starts_with(cloudPrefix);
}

std::int64_t diskSize(const CleanupProposal& proposal) {
    return proposal.size.allocated;
}

// Counted in the byte totals: a proposal that contains others is counted through them.
std::int64_t countedBytes(const CleanupProposal& proposal) {
    // A folder of 10 GB listed beside two proposals inside it of 4 and 3 GB adds 0, so the three
    // sum to 7 GB and not to 17.
    return proposal.containsOtherProposals ? 0 : diskSize(proposal);
}

// A category without an entry reads as 0, and the lookup adds none, as operator[] would, so asking
// cannot create a group.
std::int64_t lookUp(const std::map<DataCategory, std::int64_t>& values, DataCategory category) {
    const auto found = values.find(category);
    return found == values.end() ? 0 : found->second;
}

} // namespace

bool keptByFilter(const CleanupProposal& proposal, std::int64_t filter) {
    switch (filter) {
    case 0:
        return proposal.autoSelectable;
    case 2:
        // A proposal that holds no answer from the model counts as not offered.
        return proposal.modelOffers.value_or(false);
    default:
        return true;
    }
}

std::vector<std::optional<std::string>> searchFields(const CleanupProposal& proposal) {
    return {proposal.title, proposal.displayPath,
            std::string(title(proposal.classification.category)), proposal.ownerName,
            proposal.modelReason};
}

std::int64_t ProposalListing::totalOf(DataCategory category) const {
    return lookUp(groupTotal, category);
}

std::int64_t ProposalListing::countOf(DataCategory category) const {
    return lookUp(groupCount, category);
}

ProposalListing proposalListing(std::span<const CleanupProposal* const> visible,
                                std::int64_t filter,
                                const std::function<bool(const CleanupProposal&)>& matches,
                                std::optional<DataCategory> category) {
    ProposalListing listing;
    for (const CleanupProposal* proposal : visible) {
        // The filter is tested first, so the search callback runs only for proposals the filter
        // kept; a null callback lets them all through.
        if (keptByFilter(*proposal, filter) && (!matches || matches(*proposal))) {
            listing.list.push_back(proposal);
        }
    }
    for (const CleanupProposal* proposal : listing.list) {
        const DataCategory group = proposal->classification.category;
        // Asked before the increment below, which creates the entry; the other way round no
        // category would ever reach the order.
        if (!listing.groupCount.contains(group)) {
            listing.order.push_back(group);
        }
        listing.groupCount[group] += 1;
        listing.groupTotal[group] += countedBytes(*proposal);
        listing.total += countedBytes(*proposal);
        listing.count += 1;
    }
    std::stable_sort(listing.order.begin(), listing.order.end(),
                     [&listing](DataCategory left, DataCategory right) {
                         const auto leftTotal = listing.totalOf(left);
                         const auto rightTotal = listing.totalOf(right);
                         if (leftTotal != rightTotal) {
                             return leftTotal > rightTotal;
                         }
                         return title(left) > title(right);
                     });
    // A chosen category that the filter or the search has emptied is dropped here, so the rows
    // fall back to the whole list instead of an empty page.
    if (category && listing.groupCount.contains(*category)) {
        listing.effectiveCategory = category;
    }
    if (listing.effectiveCategory) {
        for (const CleanupProposal* proposal : listing.list) {
            if (proposal->classification.category == *listing.effectiveCategory) {
                listing.rows.push_back(proposal);
            }
        }
    } else {
        listing.rows = listing.list;
    }
    // Compares plain disk sizes, not counted bytes: a proposal that contains others adds 0 to the
    // totals but still ranks by its full size.
    std::stable_sort(listing.rows.begin(), listing.rows.end(),
                     [](const CleanupProposal* left, const CleanupProposal* right) {
                         if (diskSize(*left) != diskSize(*right)) {
                             return diskSize(*left) > diskSize(*right);
                         }
                         return left->id > right->id;
                     });
    return listing;
}

std::vector<const CleanupProposal*>
recommendedProposals(std::span<const CleanupProposal* const> visible) {
    std::vector<const CleanupProposal*> recommended;
    for (const CleanupProposal* proposal : visible) {
        if (proposal->autoSelectable && !proposal->containsOtherProposals) {
            recommended.push_back(proposal);
        }
    }
    return recommended;
}

bool onlyPartlyScanned(const std::vector<ScanKind>& rootKinds) {
    return std::none_of(rootKinds.begin(), rootKinds.end(), [](ScanKind kind) {
        return kind == ScanKind::fullHome || kind == ScanKind::fullVolume;
    });
}

std::optional<ModelProgress> modelProgress(const std::optional<std::string>& decidingModel,
                                           bool judging, bool proposalsLoading, std::int64_t judged,
                                           std::int64_t toJudge) {
    if (!decidingModel || !(judging || proposalsLoading)) {
        return std::nullopt;
    }
    // Preparing wins over judging: while the list loads, the panel shows no fraction, whatever the
    // counts say.
    if (proposalsLoading) {
        return ModelProgress{ProposalListText::preparingTitle, ProposalListText::preparingDetail,
                             std::nullopt, std::nullopt};
    }
    ModelProgress progress;
    progress.title = std::string(isCloud(decidingModel) ? "Your cloud AI" : "The AI") +
                     " is going through your computer";
    // The count holds finished items, so the current one is one more: 0 of 40 reads “Item 1 of
    // 40”. The cap keeps it at 40 once all 40 are done.
    progress.detail = "Item " + std::to_string(std::min(judged + 1, toJudge)) + " of " +
                      std::to_string(toJudge) +
                      ", largest first. The list below fills in as it goes; answers are "
                      "remembered.";
    // With nothing to judge the fraction stays empty, which avoids a division by zero. Otherwise 1
    // of 3 gives 0.333 and “33 %”.
    if (toJudge != 0) {
        const double fraction = static_cast<double>(judged) / static_cast<double>(toJudge);
        progress.fraction = fraction;
        progress.figure = std::to_string(std::lround(fraction * 100)) + " %";
    }
    return progress;
}

std::string deciderNoticeTitle(const std::optional<std::string>& decidingModel) {
    return decidingModel ? ProposalListText::modelNoticeTitle : ProposalListText::rulesNoticeTitle;
}

RecommendedLine recommendedLine(std::size_t count, std::int64_t estimatedReclaimable) {
    return {std::to_string(count) + " recommended item" + (count == 1 ? "" : "s") + ", ",
            Format::bytes(std::max<std::int64_t>(estimatedReclaimable, 0)), "."};
}

std::string recommendedNote(bool quarantineEnabled) {
    return quarantineEnabled ? ProposalListText::quarantineNote : ProposalListText::singleRowNote;
}

std::string emptyListTitle(bool proposalsLoading, const std::string& query) {
    if (proposalsLoading) {
        return "Building the list…";
    }
    if (!query.empty()) {
        return "Nothing matches “" + query + "”";
    }
    return "Nothing to suggest here";
}

std::string emptyListMessage(bool proposalsLoading, std::int64_t filter) {
    if (proposalsLoading) {
        return "Looking at folders, attachments, identical copies and background jobs. This "
               "takes up to a minute after a scan.";
    }
    if (filter == 0) {
        return "No item currently meets every condition for a recommendation. The other tabs "
               "list items you can decide on yourself.";
    }
    if (filter == 2) {
        return "The model has not offered anything for your decision yet.";
    }
    return "The scan found no cleanup candidates.";
}

std::string deciderCaption(const std::string& decidingModel) {
    constexpr const char* promise = ". Nothing is removed until you say so.";
    if (!decidingModel.starts_with(cloudPrefix)) {
        return "Judged on this computer by the Kestrin model " + decidingModel + promise;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= decidingModel.size()) {
        // Without a further colon find returns npos, which min cuts to the length. For
        // “cloud:one:two” the parts end at 5, 9 and 13; start then becomes 14, beyond the length,
        // and the loop ends. Empty parts are skipped.
        const auto end = std::min(decidingModel.find(':', start), decidingModel.size());
        if (end > start) {
            parts.push_back(decidingModel.substr(start, end - start));
        }
        start = end + 1;
    }
    std::string named;
    // Starts at 1 to leave out the “cloud” part: the example above is named “one, two”.
    for (std::size_t index = 1; index < parts.size(); ++index) {
        named += (index > 1 ? ", " : "") + parts[index];
    }
    return "Judged by your cloud AI (" + named + ")" + promise;
}

} // namespace orvane
