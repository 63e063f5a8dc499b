#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"

#include <algorithm>
#include <sstream>

namespace orvane::cli {

namespace {

// Every argument after the subcommand that reads as a whole number, in order.
std::vector<std::int64_t> itemIDs(const Arguments& rest) {
    std::vector<std::int64_t> ids;
    for (std::size_t index = 1; index < rest.size(); ++index) {
        if (const auto id = wholeNumber(rest[index])) {
            ids.push_back(*id);
        }
    }
    return ids;
}

std::string describe(const PurgeResult& result) {
    std::ostringstream text;
    text << "PurgeResult(purged: [";
    for (std::size_t index = 0; index < result.purged.size(); ++index) {
        text << (index > 0 ? ", " : "") << result.purged[index];
    }
    text << "], failed: [";
    for (std::size_t index = 0; index < result.failed.size(); ++index) {
        text << (index > 0 ? ", " : "") << "(id: " << result.failed[index].id << ", error: \""
             << result.failed[index].error << "\")";
    }
    text << "], recovered: ";
    if (result.recovered) {
        text << JSONValue::from(*result.recovered).serialized();
    } else {
        text << "none";
    }
    text << ")";
    return text.str();
}

// What the quarantine holds: the committed items, and those whose deletion for good was
// interrupted, which stay listed (and count) until a purge has removed them.
const std::vector<QuarantineState> held = {QuarantineState::committed, QuarantineState::purging};

int list(const CleanupExecutor& executor) {
    JSONValue::Array items;
    std::int64_t bytes = 0;
    for (const auto& item : executor.items(held)) {
        items.push_back(JSONValue::object({
            {"id", item.id},
            {"path", item.originalPath},
            {"bytes", item.allocatedSize},
            {"title", item.title},
            {"quarantined_at", item.quarantinedAt.iso8601()},
            {"state", rawValue(item.state)},
        }));
        bytes += std::max<std::int64_t>(item.allocatedSize, 0);
    }
    printJSON(JSONValue::object({{"bytes", bytes}, {"items", items}}));
    return 0;
}

int restore(CleanupExecutor& executor, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        printJSON(JSONValue::object({{"error", "usage: quarantine restore <id>…"}}));
        return 64;
    }
    const UserAuthorization confirmation(CleanupExecutor::scopeForRestore(ids), false, Date::now());
    JSONValue::Array results;
    for (const auto& result : executor.restore(ids, confirmation)) {
        results.push_back(JSONValue::object({
            {"id", result.itemID},
            {"restored_to", JSONValue::from(result.restoredPath)},
            {"error", JSONValue::from(result.error)},
        }));
    }
    printJSON(JSONValue(std::move(results)));
    return 0;
}

PurgeResult purge(CleanupExecutor& executor, const std::vector<std::int64_t>& ids) {
    const UserAuthorization confirmation(CleanupExecutor::scopeForPurge(ids), false, Date::now());
    return executor.purge(ids, confirmation);
}

} // namespace

int agentQuarantine(const Arguments& rest) {
    const AgentContext context = AgentContext::make();
    CleanupExecutor& executor = *context.executor;
    context.settleQuarantine();
    const std::string subcommand = rest.empty() ? "list" : rest.front();
    const bool confirmed = hasFlag(rest, "--confirm");

    if (subcommand == "list") {
        return list(executor);
    }
    if (subcommand == "restore") {
        return restore(executor, itemIDs(rest));
    }
    if (subcommand == "delete") {
        const auto ids = itemIDs(rest);
        if (!confirmed || ids.empty()) {
            printJSON(JSONValue::object(
                {{"error",
                  "usage: quarantine delete <id>… --confirm (deletes these items for good)"}}));
            return 2;
        }
        const PurgeResult result = purge(executor, ids);
        printJSON(JSONValue::object({{"deleted_for_good", JSONValue::from(result.purged)},
                                     {"remaining_bytes", executor.quarantinedBytes()}}));
        return 0;
    }
    if (subcommand == "empty") {
        if (!confirmed) {
            printJSON(JSONValue::object(
                {{"error", "not confirmed"},
                 {"hint", "quarantine empty --confirm deletes the quarantined items for good"}}));
            return 2;
        }
        std::vector<std::int64_t> ids;
        for (const auto& item : executor.items(held)) {
            ids.push_back(item.id);
        }
        const PurgeResult result = purge(executor, ids);
        printJSON(JSONValue::object(
            {{"emptied", static_cast<std::int64_t>(ids.size())}, {"result", describe(result)}}));
        return 0;
    }
    printJSON(JSONValue::object(
        {{"error", "unknown quarantine command"},
         {"commands", JSONValue::array({"list", "restore <id>…", "delete <id>… --confirm",
                                        "empty --confirm"})}}));
    return 64;
}

} // namespace orvane::cli
