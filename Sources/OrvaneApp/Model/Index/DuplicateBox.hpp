#pragma once

#include "OrvaneStorage/Duplicates/DuplicateGroup.hpp"

#include <mutex>
#include <optional>
#include <vector>

namespace orvane {

// The duplicate groups shared with background work. Absent groups mean "not computed yet";
// every finished or cancelled scan makes them absent again.
class DuplicateBox {
public:
    std::optional<std::vector<DuplicateGroup>> groups() const {
        std::lock_guard lock(mutex_);
        return groups_;
    }
    void store(std::optional<std::vector<DuplicateGroup>> groups) {
        std::lock_guard lock(mutex_);
        groups_ = std::move(groups);
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::vector<DuplicateGroup>> groups_;
};

} // namespace orvane
