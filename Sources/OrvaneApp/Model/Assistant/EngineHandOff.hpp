#pragma once

#include "OrvaneCore/Concurrency/SerialQueue.hpp"
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineConfiguration.hpp"

#include <memory>

namespace orvane {

// Carries the model's requests to the metrics engine off the GUI thread (the engine makes
// its callers wait for a running pass). One serial queue delivers them in the order they were
// made, so a later configuration always wins over an earlier one.
class EngineHandOff {
public:
    explicit EngineHandOff(std::shared_ptr<MetricsEngine> engine);
    // Delivers what is still queued, then joins the queue's thread.
    ~EngineHandOff() = default;

    EngineHandOff(const EngineHandOff&) = delete;
    EngineHandOff& operator=(const EngineHandOff&) = delete;

    void update(const MetricsEngineConfiguration& configuration);
    void setForeground(bool foreground);

    // Returns once everything handed over so far has reached the engine.
    void waitUntilDelivered();

private:
    std::shared_ptr<MetricsEngine> engine_;
    SerialQueue queue_{"orvane.handoff"};
};

} // namespace orvane
