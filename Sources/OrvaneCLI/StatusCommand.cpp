#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/EnginePair.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitStore.hpp"

#include <chrono>
#include <stop_token>
#include <thread>

namespace orvane::cli {

namespace {

// Each storage figure falls back on its own, so one failing read hides nothing else.
JSONValue indexedItems(const AgentContext& context) {
    try {
        return context.index->itemCount();
    } catch (const std::exception&) {
        return 0;
    }
}

JSONValue scanRoots(const AgentContext& context) {
    JSONValue::Array roots;
    try {
        for (const auto& root : context.index->roots()) {
            roots.push_back(root.path);
        }
    } catch (const std::exception&) {
        roots.clear();
    }
    return roots;
}

JSONValue cpuLimits(const AgentContext& context) {
    JSONValue::Array limits;
    try {
        for (const auto& rule : CPULimitStore(context.db).all()) {
            limits.push_back(
                JSONValue::object({{"app", rule.app}, {"limit_percent", rule.limitPercent}}));
        }
    } catch (const std::exception&) {
        limits.clear();
    }
    return limits;
}

} // namespace

int agentStatus() {
    const auto [engine, data] = makeEngine(shortRunConfiguration());
    engine->start();
    // Rates such as CPU use and network traffic need a few samples before they mean anything.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    JSONValue system = data->systemOverview(std::stop_token());
    engine->stop();

    JSONValue::Object document{{"system", std::move(system)}};
    try {
        const AgentContext context = AgentContext::make();
        context.settleQuarantine();
        document.emplace("scan", JSONValue::object({{"indexed_items", indexedItems(context)},
                                                    {"roots", scanRoots(context)}}));
        document.emplace("quarantine_bytes", context.executor->quarantinedBytes());
        document.emplace("cpu_limits", cpuLimits(context));
    } catch (const std::exception&) {
        // Without the data folder the machine's own figures still answer.
    }
    printJSON(JSONValue(std::move(document)));
    return 0;
}

} // namespace orvane::cli
