/*
 * Lists the assistant's tools and pairs each with the text that names it outside the program's own
 * types. One table feeds the text lookup, the JSON conversions and the list of cases, so they
 * cannot disagree about a name.
 */
#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The tools through which the language-model assistant asks about the machine. Each is
// answered by the operation of AssistantDataSource with the corresponding name.
enum class AssistantToolName {
    // A case is the name of its AssistantDataSource operation with "get" in front:
    // getProcessMetrics belongs to processMetrics. The order is the same in both places.
    getSystemOverview,
    getProcessMetrics,
    getTemperatureHistory,
    getBatteryHealth,
    getStorageOverview,
    getDirectoryDetails,
    getCleanupCandidates,
    getAppDependencies,
    getStorageHistory,
    getNetworkMetrics,
    getCapabilities,
};

// A new tool needs a case, a row here and a larger table size, besides its operation.
inline constexpr EnumText::Table<AssistantToolName, 11> assistantToolNameTexts{{
    {AssistantToolName::getSystemOverview, "get_system_overview"},
    {AssistantToolName::getProcessMetrics, "get_process_metrics"},
    {AssistantToolName::getTemperatureHistory, "get_temperature_history"},
    {AssistantToolName::getBatteryHealth, "get_battery_health"},
    {AssistantToolName::getStorageOverview, "get_storage_overview"},
    {AssistantToolName::getDirectoryDetails, "get_directory_details"},
    {AssistantToolName::getCleanupCandidates, "get_cleanup_candidates"},
    {AssistantToolName::getAppDependencies, "get_app_dependencies"},
    {AssistantToolName::getStorageHistory, "get_storage_history"},
    {AssistantToolName::getNetworkMetrics, "get_network_metrics"},
    {AssistantToolName::getCapabilities, "get_capabilities"},
}};

// Derived from the table, so it follows the rows and needs no upkeep of its own.
inline constexpr auto allAssistantToolNames = EnumText::cases(assistantToolNameTexts);

constexpr std::string_view rawValue(AssistantToolName name) {
    return EnumText::text(assistantToolNameTexts, name);
}

// Only an exact match of a tool's text names a tool.
constexpr std::optional<AssistantToolName> assistantToolName(std::string_view text) {
    return EnumText::find(assistantToolNameTexts, text);
}

inline JSONValue toJSON(AssistantToolName name) {
    return JSONValue(rawValue(name));
}

// Has to return a tool and cannot answer with nothing. For text that may name no tool,
// assistantToolName has an empty result to give.
inline AssistantToolName fromJSON(const JSONValue& value, std::type_identity<AssistantToolName>) {
    return EnumText::decode(assistantToolNameTexts, value, "tool name");
}

} // namespace orvane
