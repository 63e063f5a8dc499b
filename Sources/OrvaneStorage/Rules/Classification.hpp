#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/Evidence.hpp"
#include "OrvaneCore/Records/RegenerationCost.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// What the rules say about one path: what lies there, how risky its removal is, and why.
struct Classification {
    DataCategory category = DataCategory::unknown;
    RiskLevel risk = RiskLevel::protected_;
    RegenerationCost regeneration = RegenerationCost::impossible;
    Confidence confidence = Confidence::low;
    // Never empty when made by the rule engine.
    std::vector<Evidence> evidence;
    // Absent for every fallback verdict.
    std::optional<std::string> ruleID;
    std::string title;
    std::vector<std::string> ownerBundleIDs;
    std::optional<std::string> ownerName;
    std::optional<NativeCommandID> nativeCommand;
    std::vector<std::string> busyProcesses;
    // The whole item the verdict is about, where there is one.
    std::optional<std::string> unitPath;

    // Whether a rule decided and its verdict is sure and harmless enough for the item to
    // be selected without the user: risk safe or low, one of the first ten categories,
    // high confidence, and data that comes back without manual work.
    bool ruleAllowsAutoSelection() const;
    // What removing the item costs in the deciding rule's words: its note, unless the data
    // comes back by itself (regeneration none); none without such a note.
    std::optional<std::string> ruleConsequence() const;

    friend bool operator==(const Classification&, const Classification&) = default;
};

// "risk" is written as its number, unlike a rule's; "ruleID", "ownerName", "nativeCommand"
// and "unitPath" are left out when absent, every other key is required.
JSONValue toJSON(const Classification& classification);
Classification fromJSON(const JSONValue& value, std::type_identity<Classification>);

} // namespace orvane
