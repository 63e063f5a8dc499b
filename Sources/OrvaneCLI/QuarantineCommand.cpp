#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Application/SpaceReserve.hpp"
#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"

#include <algorithm>
#include <optional>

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

JSONValue document(const PurgeResult& result) {
    JSONValue::Array failed;
    for (const auto& failure : result.failed) {
        failed.push_back(JSONValue::object({{"id", failure.id}, {"error", failure.error}}));
    }
    return JSONValue::object({
        {"purged", JSONValue::from(result.purged)},
        {"failed", JSONValue(std::move(failed))},
        {"recovered", result.recovered ? toJSON(*result.recovered) : JSONValue()},
    });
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
            {"path", PathText::json(item.originalPath)},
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
    bool restoredAny = false;
    for (const auto& result : executor.restore(ids, confirmation)) {
        restoredAny = restoredAny || result.restoredPath.has_value();
        results.push_back(JSONValue::object({
            {"id", result.itemID},
            {"restored_to",
             result.restoredPath ? PathText::json(*result.restoredPath) : JSONValue()},
            {"error", JSONValue::from(result.error)},
        }));
    }
    printJSON(JSONValue(std::move(results)));
    // Nothing put back is a failure for a script, even though each item says why.
    return restoredAny ? 0 : 1;
}

// On a full volume the purge could not write the journal that must come before any deletion;
// the reserve gives that room, and is remade once the purge has freed more.
PurgeResult purge(CleanupExecutor& executor, const AppPaths& paths,
                  const std::vector<std::int64_t>& ids) {
    if (SpaceReserve::volumeIsFull(paths.root)) {
        SpaceReserve::release(paths.root);
    }
    const UserAuthorization confirmation(CleanupExecutor::scopeForPurge(ids), false, Date::now());
    PurgeResult result = executor.purge(ids, confirmation);
    SpaceReserve::keep(paths.root);
    return result;
}

} // namespace

int agentQuarantine(const Arguments& rest) {
    const auto unread = [](const std::exception& error) {
        return Error("The quarantine's journal could not be read, so the quarantined items are "
                     "kept as they are in " +
                     AppPaths::defaultPaths().quarantine().string() + ". " + error.what());
    };
    std::optional<AgentContext> made;
    try {
        made = AgentContext::makeWithoutIndex();
    } catch (const std::exception& error) {
        throw unread(error);
    }
    const AgentContext& context = *made;
    CleanupExecutor& executor = *context.executor;
    context.settleQuarantine();
    const std::string subcommand = rest.empty() ? "list" : rest.front();
    const bool confirmed = hasFlag(rest, "--confirm");

    if (subcommand == "list") {
        try {
            return list(executor);
        } catch (const std::exception& error) {
            throw unread(error);
        }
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
        const PurgeResult result = purge(executor, context.paths, ids);
        printJSON(JSONValue::object({{"deleted_for_good", JSONValue::from(result.purged)},
                                     {"remaining_bytes", executor.quarantinedBytes()}}));
        return result.purged.empty() ? 1 : 0;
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
        const PurgeResult result = purge(executor, context.paths, ids);
        JSONValue::Object emptied{
            {"emptied", JSONValue(static_cast<std::int64_t>(result.purged.size()))},
            {"result", document(result)}};
        if (ids.empty() || !result.purged.empty()) {
            printJSON(JSONValue(std::move(emptied)));
            return 0;
        }
        // Said plainly: a list of failures alone does not tell that no space came back.
        emptied.emplace("error", JSONValue(SpaceReserve::volumeIsFull(context.paths.root)
                                               ? "The disk is full, and no quarantined item "
                                                 "could be deleted, so no space was freed."
                                               : "No quarantined item could be deleted, so no "
                                                 "space was freed."));
        printJSON(JSONValue(std::move(emptied)));
        return 1;
    }
    printJSON(JSONValue::object(
        {{"error", "unknown quarantine command"},
         {"commands", JSONValue::array({"list", "restore <id>…", "delete <id>… --confirm",
                                        "empty --confirm"})}}));
    return 64;
}

} // namespace orvane::cli
