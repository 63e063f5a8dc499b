/*
 * Turns each request into a task on one serial queue, holding its own copy of the argument and a
 * share in the engine.
 */
#include "OrvaneApp/Model/Assistant/EngineHandOff.hpp"

#include <utility>

namespace orvane {

EngineHandOff::EngineHandOff(std::shared_ptr<MetricsEngine> engine) : engine_(std::move(engine)) {}

void EngineHandOff::update(const MetricsEngineConfiguration& configuration) {
    queue_.async([engine = engine_, configuration] { engine->update(configuration); });
}

void EngineHandOff::setForeground(bool foreground) {
    queue_.async([engine = engine_, foreground] { engine->setForeground(foreground); });
}

void EngineHandOff::waitUntilDelivered() {
    // The empty task runs after those queued before it, so sync returns once they are done.
    queue_.sync([] {});
}

} // namespace orvane
