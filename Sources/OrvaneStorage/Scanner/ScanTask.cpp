/*
 * Runs the work on its own thread and carries its summary or its exception to get() through a
 * promise.
 */
#include "OrvaneStorage/Scanner/ScanTask.hpp"

#include <exception>
#include <utility>

namespace orvane {

ScanTask::ScanTask(Work work) {
    std::promise<ScanSummary> promise;
    result_ = promise.get_future();
    thread_ = std::jthread(
        [work = std::move(work), promise = std::move(promise)](std::stop_token stop) mutable {
            try {
                promise.set_value(work(stop));
            } catch (...) {
                // An exception that left the thread function would end the program.
                promise.set_exception(std::current_exception());
            }
        });
}

void ScanTask::cancel() noexcept {
    thread_.request_stop();
}

ScanSummary ScanTask::get() {
    return result_.get();
}

} // namespace orvane
