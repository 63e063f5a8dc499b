#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Evidence/FileMember.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "OrvaneStorage/Model/ItemKind.hpp"
#include "OrvaneStorage/Model/SizeEstimate.hpp"
#include "OrvaneStorage/Rules/Classification.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One reviewed cleanup candidate: an indexed item, what the rules say of it, who owns it,
// the sentences the user reads before removing it, whether it is pre-selected, and what
// its removal gives back. A plain value; the planner fills the fields up to `lastModified`,
// an applied model verdict fills the model fields.
struct CleanupProposal {
    // 12 lower-case hexadecimal digits, "-", the inode number.
    std::string id;
    std::string path;
    // `path` with the home folder written "~".
    std::string displayPath;
    std::string title;
    ItemKind kind = ItemKind::file;
    // What the path named when it was indexed; checked again before any action.
    FileIdentity identity;
    SizeEstimate size;
    std::int64_t fileCount = 0;
    Classification classification;
    std::optional<std::string> ownerBundleID;
    std::optional<std::string> ownerName;
    // Absent when there is no owner to check.
    std::optional<bool> ownerInstalled;
    // Left behind by software that is no longer installed.
    bool isOrphanCandidate = false;
    // Running owners and busy processes, without duplicates, ascending.
    std::vector<std::string> inUseBy;
    std::vector<std::string> risks;
    std::vector<std::string> dependencies;
    // Ticked for removal in advance.
    bool autoSelectable = false;
    // Confirmed by itself, never only as part of a batch.
    bool requiresIndividualConfirmation = false;
    std::optional<NativeCommandID> nativeCommand;
    Date lastModified;
    // Another proposal of the same list lies inside this one; totals leave this one out.
    bool containsOtherProposals = false;
    std::optional<std::vector<FileMember>> members;
    std::optional<std::int64_t> score;
    std::optional<std::string> scoreNote;
    std::optional<bool> needsAdmin;
    std::optional<std::string> modelVersion;
    std::optional<std::string> modelReason;
    std::optional<std::string> modelConsequence;
    std::optional<bool> modelOffers;
    // The guard sentence that stops or limits removal.
    std::optional<std::string> guardReason;

    bool inUse() const { return !inUseBy.empty(); }
    bool decidedByModel() const { return modelVersion.has_value(); }
    const std::vector<Evidence>& evidence() const { return classification.evidence; }
    // What removing it costs, in one sentence: the model's consequence, or else the deciding
    // rule's note on what cannot simply come back (none for what regenerates by itself).
    std::optional<std::string> consequence() const;

    friend bool operator==(const CleanupProposal&, const CleanupProposal&) = default;
};

// One object keyed by the field names. Fields that may be absent are written only when
// present; `lastModified` in `dates`. Reading requires every other field, including
// `containsOtherProposals`, takes a missing or null optional field as absent, fails with
// JSONDecodingError on a present value of the wrong kind and ignores unknown keys.
JSONValue toJSON(const CleanupProposal& proposal, DateForm dates = DateForm::secondsSince1970);
CleanupProposal fromJSON(const JSONValue& json, std::type_identity<CleanupProposal>);

} // namespace orvane
