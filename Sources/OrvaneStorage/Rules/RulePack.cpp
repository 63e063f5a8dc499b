/*
 * Converts a rule pack to JSON and back, handing each rule to the StorageRule conversions and
 * keeping the rules' order.
 */
#include "OrvaneStorage/Rules/RulePack.hpp"

namespace orvane {

JSONValue toJSON(const RulePack& pack) {
    JSONValue::Object members;
    members.emplace("id", pack.id);
    members.emplace("version", pack.version);
    members.emplace("formatVersion", pack.formatVersion);
    JSONValue::Array rules;
    rules.reserve(pack.rules.size());
    for (const StorageRule& rule : pack.rules) {
        rules.push_back(toJSON(rule));
    }
    members.emplace("rules", JSONValue(std::move(rules)));
    return JSONValue(std::move(members));
}

RulePack fromJSON(const JSONValue& value, std::type_identity<RulePack>) {
    RulePack pack;
    // Values are only read here, not judged: a version of -5 or a format version of 7 decodes, and
    // loadSignedPacks decides on them.
    pack.id = value.requiredMember<std::string>("id");
    pack.version = value.requiredMember<std::int64_t>("version");
    pack.formatVersion = value.requiredMember<std::int64_t>("formatVersion");
    const JSONValue* rules = value["rules"];
    if (rules == nullptr || rules->arrayValue() == nullptr) {
        throw JSONDecodingError("The member \"rules\" is missing or not an array.");
    }
    // One rule that fails to decode fails the whole pack; an empty array gives a pack without
    // rules.
    for (const JSONValue& rule : *rules->arrayValue()) {
        pack.rules.push_back(rule.decode<StorageRule>());
    }
    return pack;
}

} // namespace orvane
