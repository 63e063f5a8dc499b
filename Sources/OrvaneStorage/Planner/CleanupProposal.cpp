/*
 * Converts a cleanup proposal to a JSON object and back, and picks the text that tells what
 * removing the item leads to. Writing and reading are mirror images joined only by the member
 * names, so a field added, renamed or dropped in one direction has to change in the other too.
 * Members without a value are left out when written and come back as empty optionals, while the
 * required ones are written even when they hold an empty list or false. Reading stops with a
 * JSONDecodingError at a missing or malformed required member, so the caller gets a whole proposal
 * or none.
 */
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <string>
#include <utility>

namespace orvane {
namespace {

// Tests presence, not truth: a held false, 0 or empty string is still written. An `ownerInstalled`
// of false thus stays distinct from an unknown one, which leaves no member at all.
template <typename T>
void putOptional(JSONValue::Object& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object.emplace(key, JSONValue::from(*value));
    }
}

// A required member that is present but not a JSON object fails like any other member.
const JSONValue& requiredObject(const JSONValue& json, std::string_view key) {
    // The reference returned points into `json`, so it is valid only as long as that value lives.
    const JSONValue* member = json[key];
    // Null is tested before the type, so `"identity": null` is reported as missing and
    // `"identity": 5` as not an object.
    if (member == nullptr || member->isNull()) {
        throw JSONDecodingError("The member \"" + std::string(key) + "\" is missing.");
    }
    if (!member->is<JSONValue::Object>()) {
        throw JSONDecodingError("The member \"" + std::string(key) + "\" is not an object.");
    }
    return *member;
}

} // namespace

// The model's sentence wins over the rule's, but an empty one counts as no answer and falls back
// to the rule. The result may still be empty if the rule has none.
std::optional<std::string> CleanupProposal::consequence() const {
    if (modelConsequence && !modelConsequence->empty()) {
        return modelConsequence;
    }
    return classification.ruleConsequence();
}

// `dates` sets the form of `lastModified` and is handed on to the file members, so both use the
// same one.
JSONValue toJSON(const CleanupProposal& p, DateForm dates) {
    JSONValue::Object object{
        {"id", JSONValue::from(p.id)},
        {"path", JSONValue::from(p.path)},
        {"displayPath", JSONValue::from(p.displayPath)},
        {"title", JSONValue::from(p.title)},
        {"kind", JSONValue::from(toNumber(p.kind))},
        {"identity", toJSON(p.identity)},
        {"size", toJSON(p.size)},
        {"fileCount", JSONValue::from(p.fileCount)},
        {"classification", toJSON(p.classification)},
        {"isOrphanCandidate", JSONValue::from(p.isOrphanCandidate)},
        {"inUseBy", JSONValue::from(p.inUseBy)},
        {"risks", JSONValue::from(p.risks)},
        {"dependencies", JSONValue::from(p.dependencies)},
        {"autoSelectable", JSONValue::from(p.autoSelectable)},
        {"requiresIndividualConfirmation", JSONValue::from(p.requiresIndividualConfirmation)},
        {"lastModified", encodeDate(p.lastModified, dates)},
        {"containsOtherProposals", JSONValue::from(p.containsOtherProposals)},
    };
    putOptional(object, "ownerBundleID", p.ownerBundleID);
    putOptional(object, "ownerName", p.ownerName);
    putOptional(object, "ownerInstalled", p.ownerInstalled);
    if (p.nativeCommand) {
        object.emplace("nativeCommand", toJSON(*p.nativeCommand));
    }
    // An empty list is written as `[]` and an absent one not at all; the reader keeps the two
    // apart.
    if (p.members) {
        JSONValue::Array members;
        members.reserve(p.members->size());
        for (const FileMember& member : *p.members) {
            members.push_back(toJSON(member, dates));
        }
        object.emplace("members", JSONValue(std::move(members)));
    }
    putOptional(object, "score", p.score);
    putOptional(object, "scoreNote", p.scoreNote);
    putOptional(object, "needsAdmin", p.needsAdmin);
    putOptional(object, "modelVersion", p.modelVersion);
    putOptional(object, "modelReason", p.modelReason);
    putOptional(object, "modelConsequence", p.modelConsequence);
    putOptional(object, "modelOffers", p.modelOffers);
    putOptional(object, "guardReason", p.guardReason);
    return JSONValue(std::move(object));
}

// The unnamed tag parameter selects this overload by type, since C++ cannot overload on the return
// type alone.
CleanupProposal fromJSON(const JSONValue& json, std::type_identity<CleanupProposal>) {
    using Texts = std::vector<std::string>;
    CleanupProposal p;
    p.id = json.requiredMember<std::string>("id");
    p.path = json.requiredMember<std::string>("path");
    p.displayPath = json.requiredMember<std::string>("displayPath");
    p.title = json.requiredMember<std::string>("title");
    // The kind travels as a number, which may match no known kind; it is checked before use, and
    // the error quotes the number found.
    const auto kindNumber = json.requiredMember<std::int64_t>("kind");
    const auto kind = itemKindFromNumber(kindNumber);
    if (!kind) {
        throw JSONDecodingError("The member \"kind\" holds the unknown item kind " +
                                std::to_string(kindNumber) + ".");
    }
    p.kind = *kind;
    p.identity = fromJSON(requiredObject(json, "identity"), std::type_identity<FileIdentity>{});
    p.size = json.requiredMember<SizeEstimate>("size");
    p.fileCount = json.requiredMember<std::int64_t>("fileCount");
    p.classification = json.requiredMember<Classification>("classification");
    p.ownerBundleID = json.optionalMember<std::string>("ownerBundleID");
    p.ownerName = json.optionalMember<std::string>("ownerName");
    p.ownerInstalled = json.optionalMember<bool>("ownerInstalled");
    p.isOrphanCandidate = json.requiredMember<bool>("isOrphanCandidate");
    p.inUseBy = json.requiredMember<Texts>("inUseBy");
    p.risks = json.requiredMember<Texts>("risks");
    p.dependencies = json.requiredMember<Texts>("dependencies");
    p.autoSelectable = json.requiredMember<bool>("autoSelectable");
    p.requiresIndividualConfirmation = json.requiredMember<bool>("requiresIndividualConfirmation");
    p.nativeCommand = json.optionalMember<NativeCommandID>("nativeCommand");
    p.lastModified = json.requiredMember<Date>("lastModified");
    p.containsOtherProposals = json.requiredMember<bool>("containsOtherProposals");
    // A missing or null member leaves `members` unset, whereas any other value that is not an
    // array is an error.
    if (const JSONValue* members = json["members"]; members != nullptr && !members->isNull()) {
        const auto* elements = members->arrayValue();
        if (elements == nullptr) {
            throw JSONDecodingError("The member \"members\" is not an array.");
        }
        // Creates the list before the loop, so `[]` gives a present but empty list and the
        // elements have somewhere to go.
        p.members.emplace();
        for (const JSONValue& element : *elements) {
            p.members->push_back(fromJSON(element, std::type_identity<FileMember>{}));
        }
    }
    p.score = json.optionalMember<std::int64_t>("score");
    p.scoreNote = json.optionalMember<std::string>("scoreNote");
    p.needsAdmin = json.optionalMember<bool>("needsAdmin");
    p.modelVersion = json.optionalMember<std::string>("modelVersion");
    p.modelReason = json.optionalMember<std::string>("modelReason");
    p.modelConsequence = json.optionalMember<std::string>("modelConsequence");
    p.modelOffers = json.optionalMember<bool>("modelOffers");
    p.guardReason = json.optionalMember<std::string>("guardReason");
    return p;
}

} // namespace orvane
