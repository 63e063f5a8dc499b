#pragma once

#include "OrvaneStorage/Model/ScanProgress.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace orvane {

// The progress of a running scan as a stream that buffers only the newest value: a
// consumer that falls behind skips to the latest report instead of slowing the walk.
// The producer may run on any thread; one consumer reads at a time.
class ProgressStream {
public:
    // Replaces any value not yet taken. Ignored once the stream is finished.
    void yield(ScanProgress value);
    // Ends the stream; a value not yet taken is still delivered.
    void finish();

    // Waits for the next value; nothing once the stream is finished and drained.
    std::optional<ScanProgress> next();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<ScanProgress> latest_;
    bool finished_ = false;
};

} // namespace orvane
