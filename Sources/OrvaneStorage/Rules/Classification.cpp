/*
 * Answers two questions about a rule's verdict, whether the item may be selected without the user
 * and what its removal costs, and converts the verdict to and from JSON. The two JSON functions
 * mirror each other: a field added to the struct needs the same key in both, or it is lost on a
 * round trip.
 */
#include "OrvaneStorage/Rules/Classification.hpp"

#include <algorithm>

namespace orvane {

bool Classification::ruleAllowsAutoSelection() const {
    // Categories are compared by their position in `allDataCategories`, with `installer` as the
    // last one allowed. The order of that list is therefore part of the rule: moving an entry
    // across `installer` changes what can be selected automatically.
    const auto selectable =
        std::find(allDataCategories.begin(), allDataCategories.end(), DataCategory::installer) -
        allDataCategories.begin();
    const auto position = std::find(allDataCategories.begin(), allDataCategories.end(), category) -
                          allDataCategories.begin();
    // Every condition must hold. A default-built `Classification` fails several of them, having no
    // rule, protected risk, low confidence and impossible regeneration, so a verdict nobody filled
    // in is not selected.
    return ruleID.has_value() && (risk == RiskLevel::safe || risk == RiskLevel::low) &&
           position <= selectable && confidence == Confidence::high &&
           regeneration != RegenerationCost::manual && regeneration != RegenerationCost::impossible;
}

std::optional<std::string> Classification::ruleConsequence() const {
    if (regeneration == RegenerationCost::none) {
        return std::nullopt;
    }
    // The first non-empty note wins; evidence of other kinds and empty notes are passed over.
    for (const Evidence& said : evidence) {
        if (said.kind == "note" && !said.detail.empty()) {
            return said.detail;
        }
    }
    return std::nullopt;
}

JSONValue toJSON(const Classification& c) {
    JSONValue::Object members;
    members.emplace("category", toJSON(c.category));
    members.emplace("risk", toJSON(c.risk));
    members.emplace("regeneration", toJSON(c.regeneration));
    members.emplace("confidence", toJSON(c.confidence));
    members.emplace("evidence", JSONValue::from(c.evidence));
    // Absent optionals are omitted, not written as null; reading them back with `optionalMember`
    // matches this.
    if (c.ruleID) {
        members.emplace("ruleID", *c.ruleID);
    }
    members.emplace("title", c.title);
    members.emplace("ownerBundleIDs", JSONValue::from(c.ownerBundleIDs));
    if (c.ownerName) {
        members.emplace("ownerName", *c.ownerName);
    }
    if (c.nativeCommand) {
        members.emplace("nativeCommand", toJSON(*c.nativeCommand));
    }
    members.emplace("busyProcesses", JSONValue::from(c.busyProcesses));
    if (c.unitPath) {
        members.emplace("unitPath", *c.unitPath);
    }
    return JSONValue(std::move(members));
}

// The unnamed tag parameter selects this overload, since C++ cannot overload on the return type
// alone.
Classification fromJSON(const JSONValue& value, std::type_identity<Classification>) {
    Classification c;
    c.category = value.requiredMember<DataCategory>("category");
    c.risk = value.requiredMember<RiskLevel>("risk");
    c.regeneration = value.requiredMember<RegenerationCost>("regeneration");
    c.confidence = value.requiredMember<Confidence>("confidence");
    c.evidence = value.requiredMember<std::vector<Evidence>>("evidence");
    c.ruleID = value.optionalMember<std::string>("ruleID");
    c.title = value.requiredMember<std::string>("title");
    c.ownerBundleIDs = value.requiredMember<std::vector<std::string>>("ownerBundleIDs");
    c.ownerName = value.optionalMember<std::string>("ownerName");
    c.nativeCommand = value.optionalMember<NativeCommandID>("nativeCommand");
    c.busyProcesses = value.requiredMember<std::vector<std::string>>("busyProcesses");
    c.unitPath = value.optionalMember<std::string>("unitPath");
    return c;
}

} // namespace orvane
