#pragma once

#include <QObject>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvane {

// Counts the background tasks run for one owner from the moment they start until their
// result has been applied on the GUI thread (or dropped), so that whoever waits for the
// owner's work can ask whether anything is still on its way. A result that starts another
// task when applied never lets the count touch zero in between: the next task counts first.
//
// It lives as a child of the owner, made at the owner's first task. An owner made of parts
// hands its count to each part (`handTo`), so that whoever waits for the owner's work also
// waits for what its parts started. Tickets end on any thread and may outlive the count.
class PendingTasks final : public QObject {
    Q_OBJECT

    struct Counts {
        std::atomic<std::size_t> pending{0};
        std::atomic<std::uint64_t> ended{0};
    };

public:
    // One counted task; ends when released or destroyed, whichever comes first.
    class Ticket {
    public:
        Ticket() = default;
        explicit Ticket(std::shared_ptr<Counts> counts);
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket(Ticket&& other) noexcept = default;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket() { release(); }

        void release();

    private:
        std::shared_ptr<Counts> counts_;
    };

    // The count of `owner`'s tasks, made on first use. Call on the owner's thread.
    static PendingTasks& of(QObject& owner);

    Ticket enter() const { return Ticket(counts_); }

    // From now on the tasks of `part` count here, as this owner's: its own count is this one.
    // Call on the owner's thread before `part` starts a task.
    void handTo(QObject& part) const;

    // Tasks started and not yet applied.
    std::size_t count() const { return counts_->pending.load(); }
    // Tasks applied (or dropped) so far: a waiter sees from it whether a round moved on.
    std::uint64_t ended() const { return counts_->ended.load(); }

private:
    PendingTasks(QObject& owner, std::shared_ptr<Counts> counts);

    std::shared_ptr<Counts> counts_;
};

} // namespace orvane
