#pragma once

#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"

#include <memory>
#include <mutex>

namespace orvane {

// The ownership graph shared with background readers (the safety validator reads it from
// any thread). The graph is immutable once stored, so a reader gets either the old or the
// new one whole; the lock guards only the swap of the pointer.
class GraphBox {
public:
    std::shared_ptr<const OwnershipGraph> graph() const {
        std::lock_guard lock(mutex_);
        return graph_;
    }
    void store(std::shared_ptr<const OwnershipGraph> graph) {
        std::lock_guard lock(mutex_);
        graph_ = std::move(graph);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const OwnershipGraph> graph_;
};

} // namespace orvane
