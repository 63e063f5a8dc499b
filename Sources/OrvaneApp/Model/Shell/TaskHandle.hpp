#pragma once

#include <memory>
#include <stop_token>

namespace orvane {

// A long-running task of the model as the model holds it: a stop request the task watches.
// Copies share the task; two handles are equal only when they are the same task.
class TaskHandle {
public:
    TaskHandle() : source_(std::make_shared<std::stop_source>()) {}

    std::stop_token token() const { return source_->get_token(); }
    void cancel() const { source_->request_stop(); }
    bool isCancelled() const { return source_->stop_requested(); }

    friend bool operator==(const TaskHandle& lhs, const TaskHandle& rhs) {
        return lhs.source_ == rhs.source_;
    }

private:
    std::shared_ptr<std::stop_source> source_;
};

} // namespace orvane
