#pragma once

#include "OrvaneApp/Model/Shell/RunThenApply.hpp"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane {

// Carries a progress stream from background work to the GUI thread without flooding it: `put`
// (any thread) keeps only the newest value and posts at most one flush at a time; the flush
// hands that value to `apply` on the GUI thread while `owner` exists. Copies share one box, so
// a worker may hold its own.
template <typename T> class ProgressMailbox {
public:
    // Made on the GUI thread.
    ProgressMailbox(QObject* owner, std::function<void(const T&)> apply)
        : box_(std::make_shared<Box>(QPointer<QObject>(owner), std::move(apply))) {}

    void put(T value) const {
        std::lock_guard lock(box_->mutex);
        box_->latest = std::move(value);
        if (box_->flushPending) {
            return;
        }
        box_->flushPending = true;
        detail::postToApplication([box = box_] { flush(*box); });
    }

private:
    struct Box {
        Box(QPointer<QObject> guard, std::function<void(const T&)> apply)
            : guard(std::move(guard)), apply(std::move(apply)) {}
        QPointer<QObject> guard; // read on the GUI thread only
        std::function<void(const T&)> apply;
        std::mutex mutex;
        std::optional<T> latest;
        bool flushPending = false;
    };

    static void flush(Box& box) {
        std::optional<T> value;
        {
            std::lock_guard lock(box.mutex);
            value.swap(box.latest);
            box.flushPending = false;
        }
        if (value && box.guard) {
            box.apply(*value);
        }
    }

    std::shared_ptr<Box> box_;
};

} // namespace orvane
