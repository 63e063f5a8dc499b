#pragma once

#include "OrvaneApp/Model/Shell/TaskHandle.hpp"

#include <optional>

namespace orvane {

// Holds the latest of a series of tasks and cancels it when the holder goes, so that work
// of an object that is being destroyed stops instead of running on unseen.
class CancelOnExit {
public:
    CancelOnExit() = default;
    CancelOnExit(const CancelOnExit&) = delete;
    CancelOnExit& operator=(const CancelOnExit&) = delete;
    ~CancelOnExit() {
        if (task_) {
            task_->cancel();
        }
    }

    void hold(TaskHandle task) { task_ = std::move(task); }

private:
    std::optional<TaskHandle> task_;
};

} // namespace orvane
