#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane {

// The buffer between one producer and one consumer of a stream. Sending never waits: with
// the buffer full the oldest element is dropped. The stream ends when the producer finishes
// it or the consumer cancels it; the termination handler then runs once, on the thread that
// ended it, outside the channel's lock.
//
// Invariants: at most `capacity` elements are buffered; nothing is buffered after a cancel.
template <typename T> class StreamChannel {
public:
    explicit StreamChannel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void onTermination(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        onTermination_ = std::move(handler);
    }

    // False when the stream has already ended and the value was not kept.
    bool send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (finished_ || cancelled_) {
                return false;
            }
            if (buffer_.size() == capacity_) {
                buffer_.pop_front();
            }
            buffer_.push_back(std::move(value));
        }
        ready_.notify_all();
        return true;
    }

    // The consumer still reads what was buffered before the end.
    void finish() { end(false); }
    // The consumer went away: what was buffered is dropped.
    void cancel() { end(true); }

    bool hasEnded() const {
        std::lock_guard lock(mutex_);
        return finished_ || cancelled_;
    }

    // The oldest buffered element; absent once the stream has ended and the buffer is empty,
    // or when `timeout` passes first.
    template <typename Rep, typename Period>
    std::optional<T> next(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [&] { return !buffer_.empty() || finished_ || cancelled_; });
        return popLocked();
    }

    std::optional<T> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !buffer_.empty() || finished_ || cancelled_; });
        return popLocked();
    }

    std::optional<T> tryNext() {
        std::lock_guard lock(mutex_);
        return popLocked();
    }

private:
    std::optional<T> popLocked() {
        if (buffer_.empty()) {
            return std::nullopt;
        }
        auto value = std::move(buffer_.front());
        buffer_.pop_front();
        return value;
    }

    void end(bool cancelled) {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            if (finished_ || cancelled_) {
                return;
            }
            (cancelled ? cancelled_ : finished_) = true;
            if (cancelled) {
                buffer_.clear();
            }
            handler = std::move(onTermination_);
        }
        ready_.notify_all();
        if (handler) {
            handler();
        }
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> buffer_;
    bool finished_ = false;
    bool cancelled_ = false;
    std::function<void()> onTermination_;
};

// The consumer's end of a stream; dropping it cancels the stream, so the producer forgets
// the subscriber.
template <typename T> class Stream {
public:
    explicit Stream(std::shared_ptr<StreamChannel<T>> channel) : channel_(std::move(channel)) {}
    ~Stream() {
        if (channel_) {
            channel_->cancel();
        }
    }
    Stream(Stream&&) noexcept = default;
    Stream& operator=(Stream&& other) noexcept {
        if (this != &other) {
            if (channel_) {
                channel_->cancel();
            }
            channel_ = std::move(other.channel_);
        }
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Waits for the next element; absent at the end of the stream.
    std::optional<T> next() { return channel_->next(); }
    // The same, giving up after `timeout`.
    template <typename Rep, typename Period>
    std::optional<T> next(std::chrono::duration<Rep, Period> timeout) {
        return channel_->next(timeout);
    }
    // The next buffered element without waiting.
    std::optional<T> tryNext() { return channel_->tryNext(); }
    // Whether the producer finished the stream or the consumer cancelled it.
    bool hasEnded() const { return channel_->hasEnded(); }
    void cancel() { channel_->cancel(); }

private:
    std::shared_ptr<StreamChannel<T>> channel_;
};

} // namespace orvane
