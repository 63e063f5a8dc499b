#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Inventory/AppInstallation.hpp"
#include "OrvaneStorage/Inventory/SignatureStatus.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// The outcome of one code-signature check.
struct SignatureInfo {
    SignatureStatus status = SignatureStatus::unknown;
    std::optional<std::string> teamID;
    std::optional<std::string> signingID;
    // Application groups declared in the entitlements, in stored order.
    std::vector<std::string> appGroups;

    friend bool operator==(const SignatureInfo&, const SignatureInfo&) = default;
};

// One bundle or helper nested inside an application.
struct BundleComponent {
    // "login-item", "xpc", "helper", "plugin" or "framework-helper".
    std::string kind;
    std::optional<std::string> bundleID;
    // The entry's file name without its extension.
    std::string name;
    std::string path;

    friend bool operator==(const BundleComponent&, const BundleComponent&) = default;
};

// One installed application: a bundle read from an application folder, or here a desktop
// entry of one of the application folders (its desktop-file id as the identifier).
struct InstalledApp {
    std::string bundleID;
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> build;
    // Exactly as formed during the search: folder, "/", the names met on the way.
    std::string path;
    bool isSystem = false;
    SignatureInfo signature;
    std::vector<BundleComponent> components;
    // An entry shown in no menu (NoDisplay): not listed as an application of its own, yet
    // the data named after it is still its.
    bool noDisplay = false;
    // What installs the application of a desktop entry, where that is known; a bundle and an
    // entry of unknown origin have none.
    std::optional<AppInstallation> installation;
    // The menu categories of a desktop entry ("Development", "Office"), in the entry's order;
    // empty for a bundle.
    std::vector<std::string> categories;

    const std::string& id() const { return bundleID; }
    // The application's identifier, then every component's identifier that is present, in
    // component order; nothing removed, not even repeats or empty ones.
    std::vector<std::string> allBundleIDs() const;
    // The program a desktop entry's application starts, as its entry names it (the first
    // component without an identifier whose path is absolute); none for a bundle or an entry
    // whose program was not found.
    std::optional<std::string> program() const;

    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

// JSON: every field under its name; absent optionals left out and read as missing or null;
// every other member required.
JSONValue toJSON(const SignatureInfo& info);
SignatureInfo fromJSON(const JSONValue& value, std::type_identity<SignatureInfo>);
JSONValue toJSON(const BundleComponent& component);
BundleComponent fromJSON(const JSONValue& value, std::type_identity<BundleComponent>);
JSONValue toJSON(const InstalledApp& app);
InstalledApp fromJSON(const JSONValue& value, std::type_identity<InstalledApp>);

} // namespace orvane
