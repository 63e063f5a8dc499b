#pragma once
// Collapses the model's change signals into one rebuild per turn of the event loop: a view
// connects every signal it reads to `schedule`, and its rebuild runs once, after the burst.

#include <QObject>
#include <functional>

namespace orvane {

class RefreshScheduler : public QObject {
    Q_OBJECT

public:
    RefreshScheduler(std::function<void()> rebuild, QObject* parent);

    // Queues the rebuild unless one is queued already.
    void schedule();
    // Whether a rebuild waits for the event loop.
    bool pending() const { return pending_; }

    // Connects `signal` of `sender` to `schedule`.
    template <typename Sender, typename Signal> void follow(Sender* sender, Signal signal) {
        connect(sender, signal, this, &RefreshScheduler::schedule);
    }

private:
    void run();

    std::function<void()> rebuild_;
    bool pending_ = false;
};

} // namespace orvane
