#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/Evidence.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Inventory/OwnershipRelation.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane {

// One item attributed to one application.
struct OwnedItem {
    std::string path;
    OwnershipRelation relation = OwnershipRelation::other;
    Confidence confidence = Confidence::low;
    std::vector<Evidence> evidence;
    // The other claimants' identifiers, ascending, no repeats; empty when the item is the
    // application's alone.
    std::vector<std::string> sharedWith;

    bool isShared() const { return !sharedWith.empty(); }
    friend bool operator==(const OwnedItem&, const OwnedItem&) = default;
};

// An item whose presumed owner is not installed.
struct OrphanCandidate {
    std::string path;
    OwnershipRelation relation = OwnershipRelation::other;
    std::string presumedBundleID;
    std::vector<Evidence> evidence;

    friend bool operator==(const OrphanCandidate&, const OrphanCandidate&) = default;
};

// One owned item that covers an asked path.
struct OwnerMatch {
    std::string bundleID;
    // The application's name, or the identifier when no application answers to it.
    std::string appName;
    Confidence confidence = Confidence::low;
    std::vector<Evidence> evidence;
    bool shared = false;

    friend bool operator==(const OwnerMatch&, const OwnerMatch&) = default;
};

// The installed applications, the data attributed to each and the data of removed ones. A
// snapshot: the queries only read it, and a rebuild makes a new graph.
//
// Invariants of a built graph: every key of `owned` is the `bundleID` of an application in
// `apps`; an item claimed by several applications is recorded under each of them.
struct OwnershipGraph {
    std::vector<InstalledApp> apps;
    std::map<std::string, std::vector<OwnedItem>> owned;
    std::vector<OrphanCandidate> orphans;
    Date builtAt;

    // No applications, nothing owned, no orphans, built now.
    static OwnershipGraph empty();

    // The application whose identifier equals `bundleID` ignoring case; failing that, the
    // first whose nested identifiers include it.
    const InstalledApp* app(std::string_view bundleID) const;
    bool isInstalled(std::string_view bundleID) const { return app(bundleID) != nullptr; }
    // Every owned item covering `path` (equal, "/", or `path` continues it after a "/"),
    // higher confidence first, then by identifier; case-sensitive, nothing normalised.
    std::vector<OwnerMatch> owners(std::string_view path) const;
    // The first orphan, in list order, that covers `path`.
    std::optional<OrphanCandidate> orphan(std::string_view path) const;

    friend bool operator==(const OwnershipGraph&, const OwnershipGraph&) = default;
};

JSONValue toJSON(const OwnedItem& item);
OwnedItem fromJSON(const JSONValue& value, std::type_identity<OwnedItem>);
JSONValue toJSON(const OrphanCandidate& orphan);
OrphanCandidate fromJSON(const JSONValue& value, std::type_identity<OrphanCandidate>);
JSONValue toJSON(const OwnerMatch& match);
OwnerMatch fromJSON(const JSONValue& value, std::type_identity<OwnerMatch>);
// `builtAt` in the document's date form; reading accepts either form.
JSONValue toJSON(const OwnershipGraph& graph, DateForm dates = DateForm::secondsSince1970);
OwnershipGraph fromJSON(const JSONValue& value, std::type_identity<OwnershipGraph>);

} // namespace orvane
