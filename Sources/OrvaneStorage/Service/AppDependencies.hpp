#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Service/AppDependencyItem.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// Everything an installed application owns, or the sentence that says it was not found.
struct AppDependencies {
    bool found = false;
    // Only when not found.
    std::optional<std::string> reason;
    std::optional<InstalledApp> app;
    // The application's own allocated bytes from the last scan.
    std::optional<std::int64_t> bundleBytes;
    // Largest first; items the scan did not size last.
    std::vector<AppDependencyItem> items;
    // The sized items that are not shared; never the bundle itself.
    std::int64_t attributedBytes = 0;
    // Empty when not found.
    std::string note;

    // The answer for an identifier that names no installed application.
    static AppDependencies notFound();

    friend bool operator==(const AppDependencies&, const AppDependencies&) = default;
};

// Keys equal the field names; "reason", "app" and "bundleBytes" are left out when absent.
JSONValue toJSON(const AppDependencies& dependencies);
AppDependencies fromJSON(const JSONValue& json, std::type_identity<AppDependencies>);

} // namespace orvane
