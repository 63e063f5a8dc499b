#include "OrvaneStorage/Uninstall/UserQuarantineHandler.hpp"

#include "OrvaneCore/Stores/UserAuthorization.hpp"

namespace orvane::Uninstaller {

const std::vector<QuarantineState>& handledQuarantineStates() {
    static const std::vector<QuarantineState> states = {QuarantineState::committed,
                                                        QuarantineState::purging};
    return states;
}

UserQuarantineOutcome handleUserQuarantine(CleanupExecutor& executor, QuarantineChoice choice) {
    std::vector<QuarantinedItem> items;
    try {
        items = executor.items(handledQuarantineStates());
    } catch (const std::exception&) {
        return {.unread = true};
    }
    std::vector<std::int64_t> committed;
    std::vector<std::int64_t> purging;
    for (const auto& item : items) {
        (item.state == QuarantineState::committed ? committed : purging).push_back(item.id);
    }
    const auto originalPath = [&items](std::int64_t id) {
        for (const auto& item : items) {
            if (item.id == id) {
                return item.originalPath;
            }
        }
        return std::string();
    };
    UserQuarantineOutcome outcome;
    const auto purge = [&](const std::vector<std::int64_t>& ids) {
        const UserAuthorization confirmation(CleanupExecutor::scopeForPurge(ids), false,
                                             executor.now());
        const PurgeResult result = executor.purge(ids, confirmation);
        for (const auto& failure : result.failed) {
            outcome.failed.push_back(originalPath(failure.id));
        }
        return std::ssize(result.purged);
    };
    if (choice == QuarantineChoice::delete_) {
        std::vector<std::int64_t> ids = committed;
        ids.insert(ids.end(), purging.begin(), purging.end());
        outcome.done = purge(ids);
        return outcome;
    }
    const UserAuthorization confirmation(CleanupExecutor::scopeForRestore(committed), false,
                                         executor.now());
    const auto results = executor.restore(committed, confirmation);
    for (const auto& result : results) {
        if (result.error) {
            outcome.failed.push_back(originalPath(result.itemID));
        }
    }
    outcome.done = std::ssize(results) - std::ssize(outcome.failed);
    if (!purging.empty()) {
        purge(purging);
    }
    return outcome;
}

} // namespace orvane::Uninstaller
