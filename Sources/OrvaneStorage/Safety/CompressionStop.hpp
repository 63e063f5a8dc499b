#pragma once

#include <mutex>

namespace orvane {

// The stop token of one archive, extraction or compression run: the job sets it from the
// user's stop button and the run reads it between steps. Once requested it stays requested;
// it is never reset. Shared by reference (std::shared_ptr) between the job and the run.
class CompressionStop {
public:
    CompressionStop() = default;
    CompressionStop(const CompressionStop&) = delete;
    CompressionStop& operator=(const CompressionStop&) = delete;

    void request() {
        std::lock_guard guard(lock_);
        requested_ = true;
    }

    bool isRequested() const {
        std::lock_guard guard(lock_);
        return requested_;
    }

private:
    mutable std::mutex lock_;
    bool requested_ = false;
};

} // namespace orvane
