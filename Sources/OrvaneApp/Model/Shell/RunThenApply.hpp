#pragma once

#include "OrvaneApp/Model/Shell/PendingTasks.hpp"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace orvane {

// What becomes of a failed `work` when the caller gives no handler of its own.
inline void warnOfFailedWork(const std::string& message) {
    qWarning("Background work failed: %s", message.c_str());
}

namespace detail {

// Runs `task` on the GUI thread (the application object's) at its next turn; dropped when the
// application object is gone.
template <typename Task> void postToApplication(Task task) {
    if (auto* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
    }
}

} // namespace detail

// Runs `work()` on `pool` and hands its result to `apply` on the GUI thread, but only while
// `owner` still exists: the guard is taken now, before the work begins, and read on the GUI
// thread. `work` must not touch `owner`; give it copies and shared handles. When `work`
// throws, `failed` gets the error's sentence on the GUI thread instead (under the same
// guard). Neither `apply` nor `failed` may throw. Started on the owner's thread, the task
// counts in the owner's `PendingTasks` until its result is applied or dropped.
//
// This is the model's one road back from background work. (QFuture::then with a context
// object is avoided: Qt 6.4 asserts when that context dies before the future finishes.)
template <typename Work, typename Apply>
void runThenApply(QObject* owner, Work work, Apply apply,
                  std::function<void(const std::string&)> failed = warnOfFailedWork,
                  QThreadPool* pool = QThreadPool::globalInstance()) {
    using Result = std::invoke_result_t<Work&>;
    struct Job {
        QPointer<QObject> guard;
        Work work;
        Apply apply;
        std::function<void(const std::string&)> failed;
        // Ends once the result is applied; a job dropped unapplied ends it as it goes.
        PendingTasks::Ticket ticket;
    };
    PendingTasks::Ticket ticket;
    if (owner != nullptr && owner->thread() == QThread::currentThread()) {
        ticket = PendingTasks::of(*owner).enter();
    }
    auto job = std::make_shared<Job>(Job{QPointer<QObject>(owner), std::move(work),
                                         std::move(apply), std::move(failed), std::move(ticket)});
    pool->start([job] {
        std::string failure;
        try {
            if constexpr (std::is_void_v<Result>) {
                job->work();
                detail::postToApplication([job] {
                    if (job->guard) {
                        job->apply();
                    }
                    job->ticket.release();
                });
            } else {
                auto result = std::make_shared<std::optional<Result>>(job->work());
                detail::postToApplication([job, result] {
                    if (job->guard) {
                        job->apply(std::move(**result));
                    }
                    job->ticket.release();
                });
            }
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "An unknown error occurred.";
        }
        detail::postToApplication([job, failure] {
            if (job->guard && job->failed) {
                job->failed(failure);
            }
            job->ticket.release();
        });
    });
}

} // namespace orvane
