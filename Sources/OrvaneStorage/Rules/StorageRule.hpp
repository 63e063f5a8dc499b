#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/RegenerationCost.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane {

// One rule of a rule pack: which paths it covers and what lies there.
struct StorageRule {
    std::string id;
    std::string title;
    // Path patterns; the rule matches a path when one of them does.
    std::vector<std::string> patterns;
    DataCategory category = DataCategory::unknown;
    RiskLevel risk = RiskLevel::protected_;
    RegenerationCost regeneration = RegenerationCost::impossible;
    Confidence confidence = Confidence::medium;
    // Bundle identifiers of the owning applications.
    std::vector<std::string> owners;
    std::optional<std::string> ownerName;
    // File names of which one must sit beside the matched item, when not empty.
    std::vector<std::string> requiresSibling;
    // File names of which one must sit inside the matched item, when not empty.
    std::vector<std::string> requiresChild;
    std::vector<std::string> busyProcesses;
    std::optional<NativeCommandID> nativeCommand;
    std::string notes;
    std::optional<std::string> source;

    friend bool operator==(const StorageRule&, const StorageRule&) = default;
};

// A rule's risk is written by name ("safe" … "protected"), unlike a classification's.
std::string_view riskName(RiskLevel risk);
std::optional<RiskLevel> riskFromName(std::string_view name);

// Every key is written, except "ownerName", "nativeCommand" and "source" when absent.
// Reading defaults the optional keys (confidence "medium", empty lists and notes) and fails
// with JSONDecodingError on a missing required key, a wrong type or an unknown name; an
// unknown risk fails with "unknown risk " and the text.
JSONValue toJSON(const StorageRule& rule);
StorageRule fromJSON(const JSONValue& value, std::type_identity<StorageRule>);

} // namespace orvane
