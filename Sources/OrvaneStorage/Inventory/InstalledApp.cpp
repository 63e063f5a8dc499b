/*
 * Derives an application's identifiers and main program from its components, and converts
 * applications, signatures and components to JSON and back. The conversion of an application
 * relies on those of its signature, components and installation. Each writer and its reader have
 * to agree on the member names and on which members may be left out, so a change to one side needs
 * the same change on the other.
 */
#include "OrvaneStorage/Inventory/InstalledApp.hpp"

namespace orvane {

namespace {

// An absent value leaves its key out altogether instead of writing a null; the readers fetch these
// keys with `optionalMember`.
void putOptional(JSONValue::Object& members, const char* key,
                 const std::optional<std::string>& value) {
    if (value) {
        members.emplace(key, *value);
    }
}

} // namespace

std::vector<std::string> InstalledApp::allBundleIDs() const {
    // The application's own identifier always comes first, even when it is empty. Those of the
    // components follow in their order, and duplicates are kept.
    std::vector<std::string> result{bundleID};
    for (const auto& component : components) {
        if (component.bundleID) {
            result.push_back(*component.bundleID);
        }
    }
    return result;
}

std::optional<std::string> InstalledApp::program() const {
    if (!path.ends_with(".desktop")) {
        return std::nullopt;
    }
    for (const auto& component : components) {
        // The first component with an absolute path and no identifier is taken as the program. One
        // recorded as "tool", without a leading slash, or one with an identifier is passed over.
        if (!component.bundleID && component.path.starts_with('/')) {
            return component.path;
        }
    }
    return std::nullopt;
}

JSONValue toJSON(const SignatureInfo& info) {
    JSONValue::Object members;
    members.emplace("status", JSONValue::from(info.status));
    putOptional(members, "teamID", info.teamID);
    putOptional(members, "signingID", info.signingID);
    // Written even when the list is empty, because the reader asks for it as a required member.
    members.emplace("appGroups", JSONValue::from(info.appGroups));
    return JSONValue(std::move(members));
}

SignatureInfo fromJSON(const JSONValue& value, std::type_identity<SignatureInfo>) {
    // Values are given by position. Swapping two of the same type, such as `teamID` and
    // `signingID`, would still compile and mix them up.
    return SignatureInfo{
        value.requiredMember<SignatureStatus>("status"),
        value.optionalMember<std::string>("teamID"),
        value.optionalMember<std::string>("signingID"),
        value.requiredMember<std::vector<std::string>>("appGroups"),
    };
}

JSONValue toJSON(const BundleComponent& component) {
    JSONValue::Object members;
    members.emplace("kind", component.kind);
    putOptional(members, "bundleID", component.bundleID);
    members.emplace("name", component.name);
    members.emplace("path", component.path);
    return JSONValue(std::move(members));
}

BundleComponent fromJSON(const JSONValue& value, std::type_identity<BundleComponent>) {
    return BundleComponent{
        value.requiredMember<std::string>("kind"),
        value.optionalMember<std::string>("bundleID"),
        value.requiredMember<std::string>("name"),
        value.requiredMember<std::string>("path"),
    };
}

JSONValue toJSON(const InstalledApp& app) {
    JSONValue::Object members;
    members.emplace("bundleID", app.bundleID);
    members.emplace("name", app.name);
    putOptional(members, "version", app.version);
    putOptional(members, "build", app.build);
    members.emplace("path", app.path);
    members.emplace("isSystem", app.isSystem);
    members.emplace("signature", JSONValue::from(app.signature));
    members.emplace("components", JSONValue::from(app.components));
    // These last three members are written only when they say something: a true flag, an
    // installation, a list with entries. The reader fills in false, absent and an empty list, so
    // leaving them out loses nothing.
    if (app.noDisplay) {
        members.emplace("noDisplay", true);
    }
    if (app.installation) {
        members.emplace("installation", JSONValue::from(*app.installation));
    }
    if (!app.categories.empty()) {
        members.emplace("categories", JSONValue::from(app.categories));
    }
    return JSONValue(std::move(members));
}

InstalledApp fromJSON(const JSONValue& value, std::type_identity<InstalledApp>) {
    // The order must follow the type's own, as `version` and `build`, for one, could trade places
    // unnoticed. A new member that older JSON lacks has to be read as optional with a default, as
    // `noDisplay` and `categories` are.
    return InstalledApp{
        value.requiredMember<std::string>("bundleID"),
        value.requiredMember<std::string>("name"),
        value.optionalMember<std::string>("version"),
        value.optionalMember<std::string>("build"),
        value.requiredMember<std::string>("path"),
        value.requiredMember<bool>("isSystem"),
        value.requiredMember<SignatureInfo>("signature"),
        value.requiredMember<std::vector<BundleComponent>>("components"),
        value.optionalMember<bool>("noDisplay").value_or(false),
        value.optionalMember<AppInstallation>("installation"),
        value.optionalMember<std::vector<std::string>>("categories")
            .value_or(std::vector<std::string>{}),
    };
}

} // namespace orvane
