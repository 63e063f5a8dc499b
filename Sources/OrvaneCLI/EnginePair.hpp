#pragma once

#include "OrvaneAssistantData/AppDataSource.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"

#include <memory>

namespace orvane::cli {

// The tool's metrics engine over a private in-memory database, with the assistant data
// source that answers from it. Nothing either records reaches the disk.
struct EnginePair {
    std::shared_ptr<MetricsEngine> engine;
    std::shared_ptr<AppDataSource> data;
};

// Builds the engine (not started) with `configuration` and its data source, which is handed
// the probed capabilities and the charge-control state. Throws what opening the in-memory
// database or its stores throws.
EnginePair makeEngine(const MetricsEngineConfiguration& configuration = {});

// For a command that answers after a few seconds: the engine samples, processes included,
// every second whether or not a window shows, so that a wait of two seconds or more ends
// with a processor share for every process (the defaults take a second process sample only
// after ten seconds).
MetricsEngineConfiguration shortRunConfiguration();

// The tool's charge-control manager: the daemon is looked for beside the path by which the
// tool was started (links not resolved), the hardware facts come from the probe; it writes
// no audit entries. Never fails.
ChargeControlManager chargeManager();

} // namespace orvane::cli
