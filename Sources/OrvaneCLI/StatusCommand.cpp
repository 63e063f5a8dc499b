#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/EnginePair.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitStore.hpp"
#include "OrvaneStorage/Index/FullScanMark.hpp"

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

// A full scan that began after the last one that finished, and holds the scan gate no more,
// was cut short (a crash, a kill, a logout): the index holds only part of what it covers.
bool fullScanInterrupted(const AgentContext& context) {
    try {
        if (!FullScanMark::read(*context.index).unfinished()) {
            return false;
        }
        ScanGate& gate = context.index->scanGate();
        if (!gate.try_lock()) {
            return false; // it runs now
        }
        gate.unlock();
        return true;
    } catch (const std::exception&) {
        return false;
    }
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
        JSONValue::Object scan{{"indexed_items", indexedItems(context)},
                               {"roots", scanRoots(context)}};
        const bool interrupted = fullScanInterrupted(context);
        scan.emplace("interrupted", interrupted);
        if (interrupted) {
            scan.emplace("note", "The last full scan was interrupted before it finished, so "
                                 "the index holds only part of the home folder; run `kestrin "
                                 "scan` to scan it again.");
        }
        document.emplace("scan", JSONValue(std::move(scan)));
        document.emplace("quarantine_bytes", context.executor->heldBytes());
        document.emplace("cpu_limits", cpuLimits(context));
    } catch (const std::exception&) {
        // Without the data folder the machine's own figures still answer.
    }
    printJSON(JSONValue(std::move(document)));
    return 0;
}

} // namespace orvane::cli
