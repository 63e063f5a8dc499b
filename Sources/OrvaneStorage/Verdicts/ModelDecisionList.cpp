#include "OrvaneStorage/Verdicts/ModelDecisionList.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ModelDecisionList {

namespace {

// With "/" as U+0001, every path inside a folder sorts directly after the folder, before a
// sibling whose name only starts with the folder's name ("cache-old", "cache.bak").
std::string folderOrderKey(const std::string& path) {
    std::string key = path;
    std::replace(key.begin(), key.end(), '/', '\x01');
    return key;
}

bool strictlyInside(std::string_view path, std::string_view root) {
    if (path == root) {
        return false;
    }
    return root == "/" ||
           (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

int tier(const CleanupProposal& proposal) {
    if (proposal.autoSelectable) {
        return 2;
    }
    return proposal.modelOffers.value_or(false) ? 1 : 0;
}

} // namespace

std::vector<CleanupProposal> resolve(std::vector<CleanupProposal> proposals) {
    std::vector<std::pair<std::string, CleanupProposal>> keyed;
    keyed.reserve(proposals.size());
    for (auto& proposal : proposals) {
        keyed.emplace_back(folderOrderKey(proposal.path), std::move(proposal));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<CleanupProposal> kept;
    std::optional<std::string> root;
    for (auto& [key, proposal] : keyed) {
        if (root && strictlyInside(proposal.path, *root)) {
            continue;
        }
        // A proposal that stands for members (an age group of an attachment folder) goes
        // file by file: its shared folder is never taken as a whole.
        if (proposal.autoSelectable && !proposal.members) {
            root = proposal.path;
        }
        kept.push_back(std::move(proposal));
    }

    for (std::size_t index = 0; index < kept.size(); ++index) {
        kept[index].containsOtherProposals = !kept[index].members && index + 1 < kept.size() &&
                                             strictlyInside(kept[index + 1].path, kept[index].path);
    }

    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (tier(a) != tier(b)) {
            return tier(a) > tier(b);
        }
        if (a.score.value_or(0) != b.score.value_or(0)) {
            return a.score.value_or(0) > b.score.value_or(0);
        }
        return a.size.estimatedReclaimable > b.size.estimatedReclaimable;
    });
    return kept;
}

} // namespace orvane::ModelDecisionList
