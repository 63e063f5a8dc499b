/*
 * Answers who owns a path from a finished graph, and converts the graph and its records to and
 * from JSON. A path query scans the recorded items linearly and accepts an item that is the path
 * itself or a folder above it; `owners` collects all such items and ranks them, while `orphan`
 * stops at the first. Attributed items are keyed by identifier, so `owners` goes through `app` to
 * turn a key into a display name. Nothing here changes a graph.
 */
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"

#include <algorithm>

namespace orvane {

OwnershipGraph OwnershipGraph::empty() {
    // The first call obtains the clock, the second asks it for the current time.
    return OwnershipGraph{{}, {}, {}, systemClock()()};
}

const InstalledApp* OwnershipGraph::app(std::string_view bundleID) const {
    const std::string wanted = lowercased(bundleID);
    for (const auto& candidate : apps) {
        if (lowercased(candidate.bundleID) == wanted) {
            // Points into `apps`, so it is valid only while the graph lives and that vector is not
            // changed.
            return &candidate;
        }
    }
    // A separate second pass, so that an application's own identifier wins wherever it stands in
    // the list. In a single pass, an earlier application that merely nests the identifier would
    // hide the one it really belongs to.
    for (const auto& candidate : apps) {
        for (const auto& identifier : candidate.allBundleIDs()) {
            if (lowercased(identifier) == wanted) {
                return &candidate;
            }
        }
    }
    return nullptr;
}

std::vector<OwnerMatch> OwnershipGraph::owners(std::string_view path) const {
    std::vector<OwnerMatch> matches;
    for (const auto& [bundleID, items] : owned) {
        // One owner can give several matches: for "/a/b/c", its items "/a" and "/a/b" both cover
        // the path and both are reported.
        for (const auto& item : items) {
            if (!PathUtil::isSameOrInside(path, item.path)) {
                continue;
            }
            // The lookup ignores case and also reaches nested identifiers; when it finds no
            // application, the identifier itself serves as the name.
            const InstalledApp* owner = app(bundleID);
            matches.push_back(OwnerMatch{bundleID, owner != nullptr ? owner->name : bundleID,
                                         item.confidence, item.evidence, item.isShared()});
        }
    }
    // Ranking uses `>` on the enumeration, so it relies on `Confidence` listing its values from
    // lowest to highest. The sort is stable: matches equal in confidence and order key keep the
    // order in which the loops above found them.
    std::stable_sort(matches.begin(), matches.end(), [](const OwnerMatch& a, const OwnerMatch& b) {
        if (a.confidence != b.confidence) {
            return a.confidence > b.confidence;
        }
        return InventoryText::orderKey(a.bundleID) < InventoryText::orderKey(b.bundleID);
    });
    return matches;
}

std::optional<OrphanCandidate> OwnershipGraph::orphan(std::string_view path) const {
    for (const auto& candidate : orphans) {
        if (PathUtil::isSameOrInside(path, candidate.path)) {
            // Returned as a copy, so the result stays usable after the graph is gone.
            return candidate;
        }
    }
    return std::nullopt;
}

JSONValue toJSON(const OwnedItem& item) {
    JSONValue::Object members;
    members.emplace("path", item.path);
    members.emplace("relation", JSONValue::from(item.relation));
    members.emplace("confidence", JSONValue::from(item.confidence));
    members.emplace("evidence", JSONValue::from(item.evidence));
    members.emplace("sharedWith", JSONValue::from(item.sharedWith));
    return JSONValue(std::move(members));
}

OwnedItem fromJSON(const JSONValue& value, std::type_identity<OwnedItem>) {
    // The values fill the struct by position, so their order has to follow the declaration of
    // `OwnedItem`. Reordering its members means reordering these lines; the names in quotes must
    // equal those written by `toJSON`.
    return OwnedItem{
        value.requiredMember<std::string>("path"),
        value.requiredMember<OwnershipRelation>("relation"),
        value.requiredMember<Confidence>("confidence"),
        value.requiredMember<std::vector<Evidence>>("evidence"),
        value.requiredMember<std::vector<std::string>>("sharedWith"),
    };
}

JSONValue toJSON(const OrphanCandidate& orphan) {
    JSONValue::Object members;
    members.emplace("path", orphan.path);
    members.emplace("relation", JSONValue::from(orphan.relation));
    members.emplace("presumedBundleID", orphan.presumedBundleID);
    members.emplace("evidence", JSONValue::from(orphan.evidence));
    return JSONValue(std::move(members));
}

OrphanCandidate fromJSON(const JSONValue& value, std::type_identity<OrphanCandidate>) {
    // Filled by position too. `path` and `presumedBundleID` are both strings, so the compiler
    // would not notice if they were swapped.
    return OrphanCandidate{
        value.requiredMember<std::string>("path"),
        value.requiredMember<OwnershipRelation>("relation"),
        value.requiredMember<std::string>("presumedBundleID"),
        value.requiredMember<std::vector<Evidence>>("evidence"),
    };
}

// Carries the flag `shared` only; the identifiers of the other claimants stay with the
// `OwnedItem`.
JSONValue toJSON(const OwnerMatch& match) {
    JSONValue::Object members;
    members.emplace("bundleID", match.bundleID);
    members.emplace("appName", match.appName);
    members.emplace("confidence", JSONValue::from(match.confidence));
    members.emplace("evidence", JSONValue::from(match.evidence));
    members.emplace("shared", match.shared);
    return JSONValue(std::move(members));
}

OwnerMatch fromJSON(const JSONValue& value, std::type_identity<OwnerMatch>) {
    // The first two values are both strings: the identifier comes before the name, as in the
    // struct.
    return OwnerMatch{
        value.requiredMember<std::string>("bundleID"),
        value.requiredMember<std::string>("appName"),
        value.requiredMember<Confidence>("confidence"),
        value.requiredMember<std::vector<Evidence>>("evidence"),
        value.requiredMember<bool>("shared"),
    };
}

JSONValue toJSON(const OwnershipGraph& graph, DateForm dates) {
    JSONValue::Object members;
    members.emplace("apps", JSONValue::from(graph.apps));
    members.emplace("owned", JSONValue::from(graph.owned));
    members.emplace("orphans", JSONValue::from(graph.orphans));
    // The only member written here that is given `dates`.
    members.emplace("builtAt", encodeDate(graph.builtAt, dates));
    return JSONValue(std::move(members));
}

OwnershipGraph fromJSON(const JSONValue& value, std::type_identity<OwnershipGraph>) {
    // The link between the keys of `owned` and the entries of `apps` is not tested on reading.
    // `owners` copes with a key that no application answers to by showing the identifier.
    return OwnershipGraph{
        value.requiredMember<std::vector<InstalledApp>>("apps"),
        value.requiredMember<std::map<std::string, std::vector<OwnedItem>>>("owned"),
        value.requiredMember<std::vector<OrphanCandidate>>("orphans"),
        value.requiredMember<Date>("builtAt"),
    };
}

} // namespace orvane
