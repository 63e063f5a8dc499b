/*
 * Converts the answer about one application's data to a JSON object and back, and builds the
 * negative answer. Writing puts the members that are present in every answer into the object first
 * and adds the optional ones afterwards; reading makes the same split between required and
 * optional keys. A key renamed or made optional on one side must therefore change on the other
 * too.
 */
#include "OrvaneStorage/Service/AppDependencies.hpp"

#include "OrvaneStorage/Service/Internal/ResultJSON.hpp"

namespace orvane {

AppDependencies AppDependencies::notFound() {
    // Only the reason is set, since the defaults already give found = false, no items and 0
    // attributed bytes.
    AppDependencies dependencies;
    dependencies.reason = "No installed app with that bundle identifier was found.";
    return dependencies;
}

JSONValue toJSON(const AppDependencies& dependencies) {
    JSONValue::Object object{
        {"found", JSONValue::from(dependencies.found)},
        {"items", JSONValue::from(dependencies.items)},
        {"attributedBytes", JSONValue::from(dependencies.attributedBytes)},
        {"note", JSONValue::from(dependencies.note)},
    };
    // The test is for presence, not value: a bundleBytes of 0 is still written.
    ResultJSON::putOptional(object, "reason", dependencies.reason);
    ResultJSON::putOptional(object, "app", dependencies.app);
    ResultJSON::putOptional(object, "bundleBytes", dependencies.bundleBytes);
    return object;
}

AppDependencies fromJSON(const JSONValue& json, std::type_identity<AppDependencies>) {
    AppDependencies dependencies;
    dependencies.found = json.requiredMember<bool>("found");
    dependencies.reason = json.optionalMember<std::string>("reason");
    dependencies.app = json.optionalMember<InstalledApp>("app");
    dependencies.bundleBytes = json.optionalMember<std::int64_t>("bundleBytes");
    dependencies.items = json.requiredMember<std::vector<AppDependencyItem>>("items");
    dependencies.attributedBytes = json.requiredMember<std::int64_t>("attributedBytes");
    dependencies.note = json.requiredMember<std::string>("note");
    return dependencies;
}

} // namespace orvane
