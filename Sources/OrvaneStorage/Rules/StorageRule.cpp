/*
 * Converts storage rules and risk levels to and from JSON. One table serves both directions of the
 * risk names, so a name that toJSON takes from it can be read back by fromJSON. Absent optional
 * single values are left out when writing, while lists are written even when empty; reading takes
 * either form, and a missing required member or an unknown risk ends the whole rule with an
 * exception.
 */
#include "OrvaneStorage/Rules/StorageRule.hpp"

#include <array>
#include <utility>

namespace orvane {
namespace {

// Each level and each name should appear only once, since both lookups return the first match. A
// new level needs an entry and a larger array size.
constexpr std::array<std::pair<RiskLevel, std::string_view>, 5> riskNames{{
    {RiskLevel::safe, "safe"},
    {RiskLevel::low, "low"},
    {RiskLevel::medium, "medium"},
    {RiskLevel::high, "high"},
    {RiskLevel::protected_, "protected"},
}};

// The fallback also fixes the type to decode: passing Confidence::medium makes T Confidence. It
// stands in only for an absent member; a wrong type is still an error.
template <typename T> T memberOr(const JSONValue& value, std::string_view key, T fallback) {
    if (auto member = value.optionalMember<T>(key)) {
        return std::move(*member);
    }
    return fallback;
}

} // namespace

std::string_view riskName(RiskLevel risk) {
    for (const auto& [level, name] : riskNames) {
        if (level == risk) {
            return name;
        }
    }
    // Reached only by a value outside the table, which is then written as the strictest level.
    return "protected";
}

// The comparison is exact, so "High" or an empty name gives no level, and the caller must handle
// that.
std::optional<RiskLevel> riskFromName(std::string_view name) {
    for (const auto& [level, text] : riskNames) {
        if (text == name) {
            return level;
        }
    }
    return std::nullopt;
}

JSONValue toJSON(const StorageRule& rule) {
    JSONValue::Object members;
    members.emplace("id", rule.id);
    members.emplace("title", rule.title);
    members.emplace("patterns", JSONValue::from(rule.patterns));
    members.emplace("category", toJSON(rule.category));
    members.emplace("risk", riskName(rule.risk));
    members.emplace("regeneration", toJSON(rule.regeneration));
    members.emplace("confidence", toJSON(rule.confidence));
    members.emplace("owners", JSONValue::from(rule.owners));
    if (rule.ownerName) {
        members.emplace("ownerName", *rule.ownerName);
    }
    members.emplace("requiresSibling", JSONValue::from(rule.requiresSibling));
    members.emplace("requiresChild", JSONValue::from(rule.requiresChild));
    members.emplace("busyProcesses", JSONValue::from(rule.busyProcesses));
    if (rule.nativeCommand) {
        members.emplace("nativeCommand", toJSON(*rule.nativeCommand));
    }
    members.emplace("notes", rule.notes);
    if (rule.source) {
        members.emplace("source", *rule.source);
    }
    return JSONValue(std::move(members));
}

StorageRule fromJSON(const JSONValue& value, std::type_identity<StorageRule>) {
    StorageRule rule;
    rule.id = value.requiredMember<std::string>("id");
    rule.title = value.requiredMember<std::string>("title");
    rule.patterns = value.requiredMember<std::vector<std::string>>("patterns");
    rule.category = value.requiredMember<DataCategory>("category");
    // Read as plain text first, so that the error can quote the name that was not found.
    const auto riskText = value.requiredMember<std::string>("risk");
    const auto risk = riskFromName(riskText);
    if (!risk) {
        throw JSONDecodingError("unknown risk " + riskText);
    }
    rule.risk = *risk;
    rule.regeneration = value.requiredMember<RegenerationCost>("regeneration");
    rule.confidence = memberOr(value, "confidence", Confidence::medium);
    rule.owners = memberOr(value, "owners", std::vector<std::string>());
    rule.ownerName = value.optionalMember<std::string>("ownerName");
    rule.requiresSibling = memberOr(value, "requiresSibling", std::vector<std::string>());
    rule.requiresChild = memberOr(value, "requiresChild", std::vector<std::string>());
    rule.busyProcesses = memberOr(value, "busyProcesses", std::vector<std::string>());
    rule.nativeCommand = value.optionalMember<NativeCommandID>("nativeCommand");
    rule.notes = memberOr(value, "notes", std::string());
    rule.source = value.optionalMember<std::string>("source");
    return rule;
}

} // namespace orvane
