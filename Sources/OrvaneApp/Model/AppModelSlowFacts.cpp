#include "OrvaneApp/Model/AppModel.hpp"

#include <utility>

namespace orvane {

// The slow facts are filled in by their own change; the 30-second loop already runs.
void AppModel::refreshSlowFacts(std::function<void()> done) {
    if (done) {
        std::move(done)();
    }
}

} // namespace orvane
