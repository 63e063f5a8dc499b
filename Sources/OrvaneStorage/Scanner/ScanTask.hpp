#pragma once

#include "OrvaneStorage/Model/ScanSummary.hpp"

#include <functional>
#include <future>
#include <stop_token>
#include <thread>

namespace orvane {

// A scan running on a thread the task owns. Cancelling asks the walk to stop at its next
// step; the result is then still a summary, marked cancelled. Destroying the task cancels
// the scan and waits for the thread, so no walk outlives its task.
class ScanTask {
public:
    using Work = std::function<ScanSummary(std::stop_token)>;

    // Starts `work` at once on a new thread.
    explicit ScanTask(Work work);

    ScanTask(ScanTask&&) noexcept = default;
    ScanTask& operator=(ScanTask&&) noexcept = default;

    void cancel() noexcept;
    // Waits for the end of the scan and returns its summary or throws its error. Only
    // one call per task.
    ScanSummary get();

private:
    std::future<ScanSummary> result_;
    std::jthread thread_; // last: stopped and joined before the future goes
};

} // namespace orvane
