/*
 * Counts extracted bytes against a fixed total, throwing on a requested stop or on too much data,
 * and reports progress at intervals.
 */
#include "OrvaneStorage/Archive/Internal/ExtractCounter.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"

#include <stdexcept>

namespace orvane::ZrkArchive {

namespace {
constexpr auto reportInterval = std::chrono::milliseconds(200);
}

bool ExtractCounter::stopRequested() const {
    return stop_ && stop_->isRequested();
}

void ExtractCounter::add(std::size_t count) {
    if (stopRequested()) {
        throw ArchiveError::stopped();
    }
    // Compares with what remains instead of adding first, so a huge count cannot overflow done_.
    if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(total_ - done_)) {
        throw std::runtime_error("the archive holds more data than its table of contents lists");
    }
    done_ += static_cast<std::int64_t>(count);
    const auto now = std::chrono::steady_clock::now();
    // Pieces inside the interval are counted but not reported, so the last report may show less
    // than the total.
    if (!lastReport_ || now - *lastReport_ > reportInterval) {
        lastReport_ = now;
        if (progress_) {
            progress_(Phase::extracting, done_, total_);
        }
    }
}

} // namespace orvane::ZrkArchive
