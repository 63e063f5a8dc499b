#pragma once
// A clock for the desktop application's tests: time stands still until the test moves it,
// and the calls scheduled on it run inside `advance`, each at its own due time.

#include "OrvaneApp/Model/Shell/AppClock.hpp"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orvane::testing {

class VirtualClock final : public AppClock {
public:
    explicit VirtualClock(Date start = Date(1'765'000'000)) : now_(start) {}

    Date now() const override { return now_; }

    ScheduledCall schedule(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> action) override {
        ScheduledCall call(std::make_shared<ScheduledCall::State>());
        pending_.push_back({now_.addingSeconds(static_cast<double>(delay.count()) / 1000.0),
                            next_++, QPointer<QObject>(context), std::move(action), call});
        return call;
    }

    // Moves time forward by `seconds`, running every call that falls due on the way in order
    // of due time, then of scheduling; calls scheduled by those that fall due within the span
    // run too. Calls whose context is gone are dropped.
    void advance(double seconds) {
        const Date end = now_.addingSeconds(seconds);
        while (true) {
            auto due = std::min_element(
                pending_.begin(), pending_.end(), [](const Entry& lhs, const Entry& rhs) {
                    return std::pair(lhs.due, lhs.order) < std::pair(rhs.due, rhs.order);
                });
            if (due == pending_.end() || due->due > end) {
                break;
            }
            Entry entry = std::move(*due);
            pending_.erase(due);
            now_ = std::max(now_, entry.due);
            if (entry.context && entry.call.claim()) {
                entry.action();
            }
        }
        now_ = end;
    }

    // Calls neither run, cancelled nor orphaned.
    std::size_t pendingCount() const {
        return static_cast<std::size_t>(
            std::count_if(pending_.begin(), pending_.end(), [](const Entry& entry) {
                return entry.context && entry.call.isPending();
            }));
    }

private:
    struct Entry {
        Date due;
        std::uint64_t order;
        QPointer<QObject> context;
        std::function<void()> action;
        ScheduledCall call;
    };

    Date now_;
    std::uint64_t next_ = 0;
    std::vector<Entry> pending_;
};

} // namespace orvane::testing
