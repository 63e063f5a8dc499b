#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Volumes/SnapshotReport.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane {

// The storage service's last local-snapshot report and when it was taken. Reused while it
// is younger than the lifetime; the lock is held for a whole listing, so callers that arrive
// meanwhile wait for it instead of starting a second one.
class SnapshotCache {
public:
    static constexpr double lifetimeSeconds = 300.0;

    // The cached report when it is fresh at `clock()`, otherwise the one `list` gives, which
    // is then kept with the time its listing ended.
    SnapshotReport report(const Clock& clock, const std::function<SnapshotReport()>& list) {
        std::lock_guard<std::mutex> guard(lock_);
        const Date now = clock();
        if (value_ && now.secondsSince(value_->second) < lifetimeSeconds) {
            return value_->first;
        }
        SnapshotReport fresh = list();
        value_.emplace(fresh, clock());
        return fresh;
    }

private:
    std::mutex lock_;
    std::optional<std::pair<SnapshotReport, Date>> value_;
};

} // namespace orvane
