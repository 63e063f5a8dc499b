/*
 * Turns index rows into cleanup proposals by way of the rules. The rules' patterns are expanded
 * into candidates, one row per path, ordered so that a folder comes directly before its contents.
 * The pass that builds the list depends on this order twice, to skip what an accepted folder
 * already covers and to mark proposals that hold others. Only then is the list sorted by
 * selectability and size and cut to the limit. Totals use those marks to avoid counting nested
 * bytes twice.
 */
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Planner/CleanupLocations.hpp"
#include "OrvaneStorage/Safety/AccountOwnership.hpp"
#include "OrvaneStorage/Safety/CanonicalText.hpp"
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"
#include "Platform/HexDigits.hpp"

#include <algorithm>
#include <array>
#include <openssl/evp.h>
#include <stdexcept>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace orvane {
namespace {

// Bounds of the index reads behind one pattern.
constexpr std::int64_t anyDepthRowLimit = 5000;
constexpr std::int64_t childrenPerFolderLimit = 100'000;

bool hasWildcard(std::string_view component) {
    return component.find_first_of("*?") != std::string_view::npos;
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            result.emplace_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return result;
}

// The text a candidate is ordered by: "/" becomes U+0001, which sorts before every other
// character, so a folder comes directly before everything beneath it. UTF-8 bytes order
// as Unicode scalar values.
std::string orderKey(std::string_view path) {
    std::string key = CanonicalText::composed(path);
    // With plain slashes "/a-b" would sort between "/a" and "/a/b", because "-" comes before "/"
    // in ASCII, and the neighbour checks in proposals would miss the nesting.
    std::replace(key.begin(), key.end(), '/', '\x01');
    return key;
}

// `path` is `folder`, or lies beneath it ("/" holds everything else).
bool atOrBeneath(std::string_view path, std::string_view folder) {
    // The slash test after the prefix keeps "/a/bc" from counting as beneath "/a/b".
    return path == folder || folder == "/" ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

bool beneath(std::string_view path, std::string_view folder) {
    return path != folder && atOrBeneath(path, folder);
}

bool isDisposable(DataCategory category) {
    return !isNeverAutoDeletable(category);
}

using Found = std::vector<std::pair<std::string, IndexedItem>>;

} // namespace

// The initializers run before the null check in the body, so those that need the rules test the
// pointer themselves and use "/" as a stand-by; the body then throws.
CleanupPlanner::CleanupPlanner(std::shared_ptr<const StorageIndex> index,
                               std::shared_ptr<const RuleEngine> rules,
                               std::shared_ptr<const ProcessActivityProvider> activity, Clock clock)
    : index_(std::move(index)), rules_(std::move(rules)), activity_(std::move(activity)),
      clock_(clock ? std::move(clock) : systemClock()), viewer_(::getuid()),
      places_(platform::PlaceMap::forHome(rules_ ? rules_->home() : std::string("/"))),
      projects_(rules_ ? rules_->home() : std::string("/")) {
    if (!index_ || !rules_ || !activity_) {
        throw std::invalid_argument("CleanupPlanner needs an index, rules and an activity source");
    }
}

const std::set<std::string, std::less<>>& CleanupPlanner::genericLocationRules() {
    return CleanupLocations::genericLocationRules();
}

std::string CleanupPlanner::digest(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        // Only an exhausted library fails here; an all-zero prefix still keys an id by the
        // rest of it.
        digest.fill(0);
    }
    // The first 6 bytes of the SHA-256 value give 12 hex digits, which keeps ids short.
    return platform::hexText(std::span(digest).first(6));
}

// The inode is part of the id, so an item that replaces another at the same path under a different
// inode gets a different id.
std::string CleanupPlanner::proposalID(std::string_view path, std::uint64_t inode) {
    return digest(path) + "-" + std::to_string(inode);
}

void CleanupPlanner::addPatternRows(const std::string& pattern, Found& found) const {
    if (pattern.rfind("**/", 0) == 0) {
        const std::string name = pattern.substr(3);
        if (name.empty() || name.find_first_of("/*?") != std::string::npos) {
            return;
        }
        for (IndexedItem& row : index_->directories(name, anyDepthRowLimit)) {
            // The path is copied out first because the row that holds it is moved in the next
            // statement.
            std::string path = row.path;
            found.emplace_back(std::move(path), std::move(row));
        }
        return;
    }
    const std::vector<std::string> components = componentsOf(pattern);
    const auto firstWildcard = std::find_if(components.begin(), components.end(),
                                            [](const std::string& c) { return hasWildcard(c); });
    std::string fixed;
    for (auto it = components.begin(); it != firstWildcard; ++it) {
        fixed += '/';
        fixed += *it;
    }
    // A pattern whose first component has a wildcard starts at the root. One without wildcards
    // skips the walk below, and the item found here is the result.
    std::optional<IndexedItem> start = index_->item(fixed.empty() ? std::string("/") : fixed);
    if (!start) {
        return;
    }
    std::vector<IndexedItem> current{std::move(*start)};
    // Each round goes down exactly one level and keeps the children that match, so after the last
    // component only full matches remain. Plain names after the first wildcard go through the same
    // matching.
    for (auto it = firstWildcard; it != components.end() && !current.empty(); ++it) {
        const auto folded = CompiledPattern::componentsOf(*it);
        if (folded.empty()) {
            return;
        }
        std::vector<IndexedItem> next;
        for (const IndexedItem& row : current) {
            if (!isContainer(row.kind)) {
                continue;
            }
            for (IndexedItem& child :
                 index_->children(row.id, ItemSort::allocated, childrenPerFolderLimit, 0)) {
                const auto name = CompiledPattern::componentsOf(child.name);
                // Pattern and child name are both put through CompiledPattern::componentsOf, so
                // they are compared in the same form.
                if (name.size() == 1 && CompiledPattern::glob(folded.front(), name.front())) {
                    next.push_back(std::move(child));
                }
            }
        }
        current = std::move(next);
    }
    for (IndexedItem& row : current) {
        std::string path = row.path;
        found.emplace_back(std::move(path), std::move(row));
    }
}

std::vector<IndexedItem> CleanupPlanner::candidates() const {
    const std::string& home = rules_->home();
    Found found;
    for (const RuleEngine::CompiledRule& compiled : rules_->compiled()) {
        // Protected rules are not expanded, but another rule's pattern can still reach a protected
        // item, so proposals checks the risk again after classifying.
        if (compiled.rule.risk == RiskLevel::protected_) {
            continue;
        }
        for (const std::string& text : compiled.rule.patterns) {
            std::string expanded = text;
            if (text == "~") {
                expanded = home;
            } else if (text.rfind("~/", 0) == 0) {
                // Dropping just the tilde keeps the slash: with the home folder "/home/u",
                // "~/Library/Logs" becomes "/home/u/Library/Logs".
                expanded = home + text.substr(1);
            }
            addPatternRows(expanded, found);
            // The same pattern at this system's places of its macOS folder.
            if (!expanded.empty() && expanded.front() == '/') {
                for (const std::string& place : places_.linuxPlaces(expanded)) {
                    addPatternRows(place, found);
                }
            }
        }
    }

    // One row per path, the newest read winning.
    std::unordered_map<std::string, std::size_t> latest;
    latest.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        latest[found[i].first] = i;
    }
    // The pointers lead into found, which must not grow or shrink from here until the rows have
    // been moved out. Each position occurs once, so no row is moved twice.
    std::vector<std::pair<std::string, IndexedItem*>> keyed;
    keyed.reserve(latest.size());
    for (const auto& [path, position] : latest) {
        keyed.emplace_back(orderKey(path), &found[position].second);
    }
    // The map's iteration order is unspecified; this sort creates the folder-first order that
    // proposals needs.
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<IndexedItem> result;
    result.reserve(keyed.size());
    for (auto& [key, row] : keyed) {
        result.push_back(std::move(*row));
    }
    return result;
}

std::vector<CleanupProposal>
CleanupPlanner::proposals(const OwnershipGraph* graph, std::int64_t minSize,
                          bool includeManualReview, bool snapshotsPresent, std::int64_t limit,
                          const std::vector<std::string>& excluding) const {
    // The running processes are read once, so the whole list is judged against the same state.
    const std::set<std::string> runningNames = activity_->runningProcessNames();
    const std::set<std::string> runningIDs = activity_->runningBundleIDs();
    const std::vector<IndexedItem> items = candidates();
    const std::optional<std::string> userTemp = RuleEngine::userTempRoot();
    AccountOwnership owners(viewer_);

    std::vector<std::string> units;
    std::vector<CleanupProposal> result;
    for (const IndexedItem& item : items) {
        if (std::any_of(excluding.begin(), excluding.end(), [&](const std::string& excluded) {
                return atOrBeneath(item.path, excluded);
            })) {
            continue;
        }
        // The last unit is enough to check: in this order everything beneath a folder follows it
        // directly, so once an item lies outside, no later one lies inside.
        if (!units.empty() && beneath(item.path, units.back())) {
            continue;
        }
        // An item flagged as denied stays in whatever its size; the minimum applies to the others.
        if (item.allocatedSize < minSize && !item.flags.contains(ItemFlags::denied)) {
            continue;
        }
        // A pattern match alone is not enough. The classification must name a rule and take this
        // very path as its unit, so an item that belongs to a larger or different unit is dropped.
        Classification classification = rules_->classify(item.path, isContainer(item.kind));
        if (!classification.ruleID || !classification.unitPath ||
            *classification.unitPath != item.path || classification.risk == RiskLevel::protected_) {
            continue;
        }
        if (isAnotherUsersItem(item.path, userTemp, owners)) {
            continue;
        }
        std::optional<CleanupProposal> built =
            build(item, classification, graph, runningNames, runningIDs, snapshotsPresent);
        // Items dropped here or above do not become units, so candidates inside them still get
        // their own chance.
        if (!built || (!includeManualReview && !built->autoSelectable)) {
            continue;
        }
        // A folder in a category that is never deleted automatically does not cover its contents,
        // so a cache inside it can be proposed beside it.
        if (isDisposable(classification.category)) {
            units.push_back(item.path);
        }
        result.push_back(std::move(*built));
    }

    // Comparing neighbours suffices while the list is in path order, so this must run before the
    // sort below. For "/a", "/a/b", "/a/c" only "/a" is marked. Writing i + 1 on the left avoids
    // wrapping below zero on an empty list.
    for (std::size_t i = 0; i + 1 < result.size(); ++i) {
        if (atOrBeneath(result[i + 1].path, result[i].path)) {
            result[i].containsOtherProposals = true;
        }
    }
    // Selectable proposals come first, then the larger reclaimable size; the stable sort keeps
    // path order among equals.
    std::stable_sort(result.begin(), result.end(),
                     [](const CleanupProposal& a, const CleanupProposal& b) {
                         if (a.autoSelectable != b.autoSelectable) {
                             return a.autoSelectable;
                         }
                         return a.size.estimatedReclaimable > b.size.estimatedReclaimable;
                     });
    // A negative limit counts as 0 and gives an empty list, where a direct cast would turn it into
    // a huge number.
    const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    if (result.size() > kept) {
        result.erase(result.begin() + static_cast<std::ptrdiff_t>(kept), result.end());
    }
    return result;
}

// A scan of the whole computer indexes everyone's files: another person's are theirs alone to
// remove, and no part of this user's lists or totals. In the shared temporary folders, where
// everyone's temporary files lie side by side, so are root's.
bool CleanupPlanner::isAnotherUsersItem(const std::string& path,
                                        const std::optional<std::string>& userTemp,
                                        AccountOwnership& owners) const {
    // The home folder is tested first so that a home lying inside a temporary folder is judged by
    // account ownership and not by the stricter rule for shared temporary folders.
    if (!PathUtil::isSameOrInside(path, rules_->home()) &&
        SystemData::isInTemporaryFolder(path, userTemp)) {
        return SystemData::isAnotherUsers(path, "", viewer_);
    }
    return owners.isAnotherAccounts(path);
}

std::optional<CleanupProposal> CleanupPlanner::proposal(std::string_view path,
                                                        const OwnershipGraph* graph,
                                                        bool snapshotsPresent) const {
    const std::optional<IndexedItem> row = index_->item(path);
    if (!row) {
        return std::nullopt;
    }
    // Unlike in proposals, the minimum size, the exclusions, the ownership test and the unit match
    // do not apply, so a path left out of the list can still get a proposal here.
    Classification classification = rules_->classify(row->path, isContainer(row->kind));
    if (classification.risk == RiskLevel::protected_) {
        return std::nullopt;
    }
    return build(*row, classification, graph, activity_->runningProcessNames(),
                 activity_->runningBundleIDs(), snapshotsPresent);
}

namespace {

void addTo(CleanupTotals& totals, const CleanupProposal& proposal) {
    ++totals.count;
    // A folder of 100 bytes holding a proposal of 30 adds to the count but not to the sums: the
    // two give a count of 2 and 30 bytes, where adding both would count the inner 30 twice.
    if (!proposal.containsOtherProposals) {
        totals.allocated += proposal.size.allocated;
        totals.estimatedReclaimable += proposal.size.estimatedReclaimable;
    }
    // The enumeration runs from strongest to weakest.
    totals.certainty = std::max(totals.certainty, proposal.size.certainty);
}

} // namespace

CleanupTotals CleanupPlanner::totals(const std::vector<CleanupProposal>& proposals) {
    CleanupTotals totals;
    for (const CleanupProposal& proposal : proposals) {
        addTo(totals, proposal);
    }
    return totals;
}

// The pointers are dereferenced without a test, so the span must not contain null; an empty span
// gives the default totals.
CleanupTotals CleanupPlanner::totals(std::span<const CleanupProposal* const> proposals) {
    CleanupTotals totals;
    for (const CleanupProposal* proposal : proposals) {
        addTo(totals, *proposal);
    }
    return totals;
}

} // namespace orvane
