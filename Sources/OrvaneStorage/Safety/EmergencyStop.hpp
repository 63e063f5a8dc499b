#pragma once

#include <mutex>

namespace orvane {

// The flag that halts a running quarantine, restore, purge or deletion between two items.
// Shared by reference (std::shared_ptr): every holder sees the same flag. Once triggered it
// stays so for every later batch until reset.
class EmergencyStop {
public:
    EmergencyStop() = default;
    EmergencyStop(const EmergencyStop&) = delete;
    EmergencyStop& operator=(const EmergencyStop&) = delete;

    bool isTriggered() const {
        std::lock_guard guard(lock_);
        return stopped_;
    }

    void trigger() {
        std::lock_guard guard(lock_);
        stopped_ = true;
    }

    void reset() {
        std::lock_guard guard(lock_);
        stopped_ = false;
    }

private:
    mutable std::mutex lock_;
    bool stopped_ = false;
};

} // namespace orvane
