#include "OrvaneApp/Model/Shell/PendingTasks.hpp"

#include <utility>

namespace orvane {

PendingTasks::Ticket::Ticket(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {
    if (counts_) {
        counts_->pending.fetch_add(1);
    }
}

PendingTasks::Ticket& PendingTasks::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        release();
        counts_ = std::move(other.counts_);
    }
    return *this;
}

void PendingTasks::Ticket::release() {
    if (const auto counts = std::exchange(counts_, nullptr)) {
        // Ended first: a waiter that sees nothing pending also sees the round moved on.
        counts->ended.fetch_add(1);
        counts->pending.fetch_sub(1);
    }
}

PendingTasks& PendingTasks::of(QObject& owner) {
    if (auto* found = owner.findChild<PendingTasks*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    // Owned by its parent, as every Qt child.
    return *new PendingTasks(owner, std::make_shared<Counts>());
}

void PendingTasks::handTo(QObject& part) const {
    if (auto* own = part.findChild<PendingTasks*>(QString(), Qt::FindDirectChildrenOnly)) {
        own->counts_ = counts_;
        return;
    }
    // Owned by the part, as every Qt child; the counts are shared.
    new PendingTasks(part, counts_);
}

PendingTasks::PendingTasks(QObject& owner, std::shared_ptr<Counts> counts)
    : QObject(&owner), counts_(std::move(counts)) {}

} // namespace orvane
