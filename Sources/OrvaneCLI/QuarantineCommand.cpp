/*
 * Lists, restores and permanently deletes quarantined items, answering in JSON. Items come from
 * two sources, the journal's rows, addressed by id, and batch folders the journal does not know,
 * addressed by key; both go through the same executor. `agentQuarantine` first opens the context
 * and settles the quarantine, then picks the subcommand. If the context cannot be made and the
 * data folder is on a read-only volume, listing still works from a database snapshot while
 * everything else is refused.
 */
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Application/DataFolderError.hpp"
#include "OrvaneCore/Application/SpaceReserve.hpp"
#include "OrvaneCore/Database/DatabaseError.hpp"
#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/statvfs.h>

namespace orvane::cli {

namespace {

// Every argument after the subcommand that reads as a whole number, in order.
std::vector<std::int64_t> itemIDs(const Arguments& rest) {
    std::vector<std::int64_t> ids;
    // Index 0 is the subcommand. Words that are not numbers are passed over, not rejected, because
    // flags and keys share the same list: "restore 12 batch/a 15" gives 12 and 15.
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

// Items found in batch folders the journal does not know, by key.
std::vector<std::string> foundKeys(const Arguments& rest) {
    std::vector<std::string> keys;
    const std::optional<std::string> into = option(rest, "--to");
    for (std::size_t index = 1; index < rest.size(); ++index) {
        // A slash is what tells a key from an id. The folder after "--to" usually has one as well,
        // so it is left out by comparing text: "restore batch/a --to /tmp/out" gives only
        // "batch/a". Without "--to", `into` is empty and differs from every argument.
        if (rest[index].find('/') != std::string::npos && rest[index] != into &&
            !rest[index].starts_with("--")) {
            keys.push_back(rest[index]);
        }
    }
    return keys;
}

void printList(const std::vector<QuarantinedItem>& rows, const std::vector<UnjournalledItem>& found,
               JSONValue::Object extra = {}) {
    JSONValue::Array items;
    std::int64_t bytes = 0;
    for (const auto& item : rows) {
        items.push_back(JSONValue::object({
            {"id", item.id},
            {"path", PathText::json(item.originalPath)},
            {"bytes", item.allocatedSize},
            {"title", item.title},
            {"quarantined_at", item.quarantinedAt.iso8601()},
            {"state", rawValue(item.state)},
        }));
        // A negative size adds nothing to the total, though the item still shows it: sizes of 100,
        // -1 and 50 add up to 150.
        bytes += std::max<std::int64_t>(item.allocatedSize, 0);
    }
    // Listed apart, since they have no id: their key restores them.
    JSONValue::Array unjournalled;
    for (const auto& item : found) {
        unjournalled.push_back(JSONValue::object({
            {"key", PathText::json(item.key())},
            {"path", item.originalPath ? PathText::json(*item.originalPath) : JSONValue()},
            {"bytes", item.allocatedSize},
            {"title", item.title},
            {"quarantined_at",
             item.quarantinedAt ? JSONValue(item.quarantinedAt->iso8601()) : JSONValue()},
            {"note", UnjournalledItem::notInJournal},
        }));
        bytes += std::max<std::int64_t>(item.allocatedSize, 0);
    }
    JSONValue::Object document{{"bytes", bytes}, {"items", JSONValue(std::move(items))}};
    // `found` and `hint` appear only when there is such an item, but `bytes` already includes
    // their sizes.
    if (!unjournalled.empty()) {
        document.emplace("found", JSONValue(std::move(unjournalled)));
        document.emplace("hint",
                         "quarantine restore <key>… puts found items back where they came from; "
                         "add --to <folder> to put them in a folder of your choice");
    }
    for (auto& [key, value] : extra) {
        document.emplace(key, std::move(value));
    }
    printJSON(JSONValue(std::move(document)));
}

int list(const CleanupExecutor& executor) {
    printList(executor.items(held), executor.unjournalledItems());
    return 0;
}

bool onReadOnlyVolume(const std::filesystem::path& folder) {
    struct statvfs volume {};
    // A failed query counts as not read-only, so the caller goes on to report its original error
    // instead of blaming the volume.
    return ::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
}

// The quarantine of a data folder on a read-only volume, read as it stands: nothing can be
// settled, restored or deleted there, but the user still learns what is kept.
int listReadOnly(const AppPaths& paths) {
    // Without a database file both stay empty, and every item in the batch folders is then listed
    // as found.
    std::vector<QuarantinedItem> rows;
    std::set<std::string> entries;
    if (std::filesystem::exists(paths.database())) {
        const QuarantineJournal journal =
            QuarantineJournal::readOnly(Database::openSnapshot(paths.database()));
        // The snapshot is opened before this block, so a failure to open it reaches the caller;
        // only a database error while reading the tables is tolerated.
        try {
            rows = journal.items(held);
            entries = journal.storedEntries();
        } catch (const DatabaseError&) {
            // No journal in it (an empty or foreign file): every batch folder is found.
            rows.clear();
            // Rows may already have been read when the entries fail. Keeping them beside an empty
            // set of entries would list the same item twice, once by id and once as found.
            entries.clear();
        }
    }
    printList(rows, UnjournalledItem::list(paths.quarantine(), entries),
              {{"read_only", true},
               {"note", "The data folder " + paths.root.string() +
                            " is on a read-only volume, so the quarantine is only listed; "
                            "nothing can be put back or deleted until it is writable."}});
    return 0;
}

int restore(CleanupExecutor& executor, const std::vector<std::int64_t>& ids,
            const std::vector<std::string>& keys, const std::optional<std::string>& into) {
    if (ids.empty() && keys.empty()) {
        printJSON(JSONValue::object(
            {{"error", "usage: quarantine restore <id>… | <key>… [--to <folder>]"}}));
        return 64;
    }
    JSONValue::Array results;
    bool restoredAny = false;
    const auto add = [&](const RestoreResult& result, const std::optional<std::string>& key) {
        restoredAny = restoredAny || result.restoredPath.has_value();
        // An item id of 0 means that the result belongs to no journal row, so it is reported as
        // null.
        const JSONValue id = result.itemID != 0 ? JSONValue(result.itemID) : JSONValue();
        const JSONValue restoredTo =
            result.restoredPath ? PathText::json(*result.restoredPath) : JSONValue();
        const JSONValue error = JSONValue::from(result.error);
        results.push_back(
            key ? JSONValue::object({{"id", id},
                                     {"key", PathText::json(*key)},
                                     {"restored_to", restoredTo},
                                     {"error", error}})
                : JSONValue::object({{"id", id}, {"restored_to", restoredTo}, {"error", error}}));
    };
    if (!ids.empty()) {
        // This is checked before the executor is called, so a command mixing ids, keys and "--to"
        // is refused whole, with nothing restored.
        if (into) {
            printJSON(JSONValue::object(
                {{"error", "--to applies to found items only; journalled items go back to "
                           "where they came from"}}));
            return 64;
        }
        // The scope is built from the same ids that are passed to `restore` below; change one and
        // the other must follow.
        const UserAuthorization confirmation(CleanupExecutor::scopeForRestore(ids), false,
                                             Date::now());
        for (const auto& result : executor.restore(ids, confirmation)) {
            add(result, std::nullopt);
        }
    }
    if (!keys.empty()) {
        // Here the destination is part of the scope as well, so the confirmation covers these keys
        // and this folder together.
        const UserAuthorization confirmation(
            CleanupExecutor::scopeForRestoreUnjournalled(keys, into), false, Date::now());
        const auto found = executor.restoreUnjournalled(keys, into, confirmation);
        for (std::size_t index = 0; index < found.size(); ++index) {
            // Results carry no key of their own here and are paired by position, which relies on
            // the executor answering one result per key in the order given.
            add(found[index], keys[index]);
        }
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
    // The confirmation is made after the reserve is dealt with and names exactly the ids about to
    // be purged.
    const UserAuthorization confirmation(CleanupExecutor::scopeForPurge(ids), false, Date::now());
    PurgeResult result = executor.purge(ids, confirmation);
    keepSpaceReserve(paths.root);
    return result;
}

// Every item found in batch folders the journal does not know, deleted for good as `purge`
// deletes journalled ones.
PurgeResult purgeFound(CleanupExecutor& executor, const AppPaths& paths,
                       const std::vector<UnjournalledItem>& found) {
    std::vector<std::string> keys;
    for (const auto& item : found) {
        keys.push_back(item.key());
    }
    if (SpaceReserve::volumeIsFull(paths.root)) {
        SpaceReserve::release(paths.root);
    }
    const UserAuthorization confirmation(CleanupExecutor::scopeForPurgeUnjournalled(keys), false,
                                         Date::now());
    PurgeResult result = executor.purgeUnjournalled(keys, confirmation);
    keepSpaceReserve(paths.root);
    return result;
}

std::string readOnlySentence(const AppPaths& paths) {
    return "The data folder " + paths.root.string() +
           " is on a read-only volume, so nothing in the quarantine can be put back or deleted "
           "until it is writable; nothing was changed.";
}

} // namespace

int agentQuarantine(const Arguments& rest) {
    // Builds the error without throwing it. The folder comes from the default paths because this
    // is also needed when no context could be made.
    const auto unread = [](const std::exception& error) {
        return Error("The quarantine's journal could not be read, so the quarantined items are "
                     "kept as they are in " +
                     AppPaths::defaultPaths().quarantine().string() + ". " + error.what());
    };
    const std::string subcommand = rest.empty() ? "list" : rest.front();
    // Held in an optional so that it can be made inside the `try` and still outlive it; the
    // references taken below point into it.
    std::optional<AgentContext> made;
    try {
        made = AgentContext::makeWithoutIndex();
    } catch (const DataFolderError&) {
        // Passed on as it is, so that a problem with the data folder is not reworded as an
        // unreadable journal.
        throw;
    } catch (const std::exception& error) {
        const AppPaths paths = AppPaths::defaultPaths();
        // The volume is examined only after making the context has failed, so an ordinary run
        // never comes here.
        if (onReadOnlyVolume(paths.root)) {
            if (subcommand == "list") {
                return listReadOnly(paths);
            }
            throw Error(readOnlySentence(paths));
        }
        throw unread(error);
    }
    const AgentContext& context = *made;
    CleanupExecutor& executor = *context.executor;
    // This happens before the subcommand is looked at, so even a list, an unconfirmed delete or an
    // unknown word settles the quarantine first.
    context.settleQuarantine();
    const bool confirmed = hasFlag(rest, "--confirm");

    if (subcommand == "list") {
        try {
            return list(executor);
        } catch (const std::exception& error) {
            throw unread(error);
        }
    }
    if (subcommand == "restore") {
        return restore(executor, itemIDs(rest), foundKeys(rest), option(rest, "--to"));
    }
    if (subcommand == "delete") {
        const auto ids = itemIDs(rest);
        // Both are required before anything is deleted. "delete abc --confirm" also ends here,
        // since it holds no id.
        if (!confirmed || ids.empty()) {
            printJSON(JSONValue::object(
                {{"error",
                  "usage: quarantine delete <id>… --confirm (deletes these items for good)"}}));
            return 2;
        }
        const PurgeResult result = purge(executor, context.paths, ids);
        printJSON(JSONValue::object({{"deleted_for_good", JSONValue::from(result.purged)},
                                     {"remaining_bytes", executor.quarantinedBytes()}}));
        // One deleted item is enough for status 0: of ids 4 and 5, purging only 4 still succeeds.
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
        std::vector<UnjournalledItem> found;
        // Both lists are complete before the first deletion, so a journal that cannot be read
        // stops the command with everything still in place. Items whose deletion was interrupted
        // are among the ids and are tried again.
        try {
            for (const auto& item : executor.items(held)) {
                ids.push_back(item.id);
            }
            found = executor.unjournalledItems();
        } catch (const std::exception& error) {
            throw unread(error);
        }
        PurgeResult result = purge(executor, context.paths, ids);
        // Found items are purged after the journalled ones under a confirmation of their own, and
        // the two results are merged so that the count and the failures below cover both.
        if (!found.empty()) {
            result = combined(std::move(result), purgeFound(executor, context.paths, found));
        }
        JSONValue::Object emptied{
            {"emptied", JSONValue(static_cast<std::int64_t>(result.purged.size()))},
            {"result", document(result)}};
        // An empty quarantine is a success with `emptied` 0. With three items, one purged gives
        // status 0 and lists the failures in `result`; none purged goes on to the error and status
        // 1.
        if ((ids.empty() && found.empty()) || !result.purged.empty()) {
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
         {"commands", JSONValue::array({"list", "restore <id>… | <key>… [--to <folder>]",
                                        "delete <id>… --confirm", "empty --confirm"})}}));
    return 64;
}

} // namespace orvane::cli
