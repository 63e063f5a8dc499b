#pragma once

#include "OrvaneStorage/Archive/ArchivePhase.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {
class CompressionStop;
}

namespace orvane::ZrkArchive {

// Counts the data bytes an extraction writes, reports progress at most every 0.2 seconds
// (the first piece at once) and reads the stop token at every piece.
// Invariant: `done` never exceeds `total`: more data than the covered entries list is refused.
class ExtractCounter {
public:
    ExtractCounter(std::int64_t total, std::shared_ptr<CompressionStop> stop, Progress progress)
        : total_(total), stop_(std::move(stop)), progress_(std::move(progress)) {}

    // Throws ArchiveError `stopped` when a stop was requested, std::runtime_error when the
    // count would pass the total.
    void add(std::size_t count);

    bool stopRequested() const;
    std::int64_t done() const { return done_; }

private:
    std::int64_t total_;
    std::shared_ptr<CompressionStop> stop_;
    Progress progress_;
    std::int64_t done_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
};

} // namespace orvane::ZrkArchive
