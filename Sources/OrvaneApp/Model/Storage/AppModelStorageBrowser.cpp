// The storage browser and the index search of the Disk screen: index rows, folder by
// folder or found by name, each with what the rules say of its path.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/IndexSearchQuery.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace orvane {

namespace {

// Packages count as folders both for the rules and for browsing, so the user can open one and see
// its contents.
bool isFolder(const IndexedItem& item) {
    return item.kind == ItemKind::directory || item.kind == ItemKind::package;
}

// The rows of `items`, in their order. The rule engine is immutable, so any thread may ask.
std::vector<BrowseRow> classify(const RuleEngine& rules, std::vector<IndexedItem> items) {
    std::vector<BrowseRow> rows;
    rows.reserve(items.size());
    for (auto& item : items) {
        // Must come before the next line, which moves the item and its path away.
        auto classification = rules.classify(item.path, isFolder(item));
        rows.push_back(BrowseRow{std::move(item), std::move(classification)});
    }
    return rows;
}

using Rows = std::optional<std::vector<BrowseRow>>;

} // namespace

// Shows the top level from the roots already in the state, without reading the index, so
// refreshStorage stores new roots before it calls this.
void AppModel::browseRoot() {
    searches_.begin(); // a search still under way ends with the one shown
    mutateStorage([](StorageState& state) {
        state.crumbs.clear();
        state.searchResults.reset();
    });
    // Without rules no row can be classified, so the rows stay as they are.
    if (!storage_.rules) {
        return;
    }
    // Shares its counter with reloadChildren: a folder load still under way when the user returns
    // to the top becomes outdated and cannot replace these rows.
    const auto ticket = browseLoads_.begin();
    runThenApply(
        this, [rules = storage_.rules, roots = storage_.roots] { return classify(*rules, roots); },
        [this, ticket](std::vector<BrowseRow> rows) {
            if (browseLoads_.isCurrent(ticket)) {
                mutateStorage([&rows](StorageState& state) { state.rows = std::move(rows); });
            }
        },
        warnOfFailedWork, storagePool_);
}

// Opens a folder from the rows or from the crumbs. The crumbs run from the top down to the open
// folder, which is the last one, and no id stands in them twice.
void AppModel::browse(const IndexedItem& into) {
    if (!isFolder(into)) {
        return;
    }
    // A search still running would otherwise put its results over the folder just opened.
    searches_.begin();
    mutateStorage([&into](StorageState& state) {
        state.searchResults.reset();
        auto& crumbs = state.crumbs;
        const auto found = std::find_if(crumbs.begin(), crumbs.end(),
                                        [&into](const auto& crumb) { return crumb.id == into.id; });
        // With crumbs A, B, C, choosing A cuts the trail after it and leaves A; choosing a new
        // folder D gives A, B, C, D.
        if (found != crumbs.end()) {
            crumbs.erase(std::next(found), crumbs.end());
        } else {
            crumbs.push_back(into);
        }
    });
    if (storage_.index) {
        reloadChildren(into);
    }
}

// From A, B this drops B and reloads A; from A alone it empties the trail and shows the top level.
// At the top it does nothing.
void AppModel::browseUp() {
    if (storage_.crumbs.empty()) {
        return;
    }
    mutateStorage([](StorageState& state) { state.crumbs.pop_back(); });
    if (storage_.crumbs.empty()) {
        browseRoot();
    } else if (storage_.index) {
        reloadChildren(storage_.crumbs.back());
    }
}

// Used for opening a folder, going up and refreshing in place. Only the id goes into the work, so
// `folder` need not outlive this call.
void AppModel::reloadChildren(const IndexedItem& folder) {
    if (!storage_.index) {
        return;
    }
    const auto ticket = browseLoads_.begin();
    runThenApply(
        this,
        [index = storage_.index, rules = storage_.rules, id = folder.id]() -> Rows {
            std::vector<IndexedItem> children;
            // A failed read leaves the list empty, so the folder shows no rows instead of those of
            // the folder before it.
            try {
                children =
                    index->children(id, ItemSort::allocated, StorageLimits::folderChildLimit, 0);
            } catch (const std::exception&) {
            }
            // No value means "leave the rows alone", unlike an empty list, which replaces them.
            if (!rules) {
                return std::nullopt;
            }
            return classify(*rules, std::move(children));
        },
        [this, ticket, id = folder.id](Rows rows) {
            // Rows of a folder the user has left, or of an older load, are dropped.
            if (!rows || !browseLoads_.isCurrent(ticket) || storage_.crumbs.empty() ||
                storage_.crumbs.back().id != id) {
                // The crumb test is needed beside the ticket: deleteStorageData empties the crumbs
                // without beginning a new load, so the ticket of a late result can still be
                // current there.
                return;
            }
            mutateStorage([&rows](StorageState& state) { state.rows = std::move(*rows); });
        },
        warnOfFailedWork, storagePool_);
}

// The trimmed name and the switch choose among four cases: neither clears the results, the switch
// alone lists the largest files, a name alone finds items of any kind, and both find files of at
// least largeFileMinBytes.
void AppModel::searchIndex(const std::string& query, bool largeFilesOnly) {
    if (!storage_.index) {
        return;
    }
    std::string name = trimmedSearchQuery(query);
    // Taken before the test for an empty query, so that clearing the search field also outdates a
    // search still running; its results would otherwise appear after the field was emptied.
    const auto ticket = searches_.begin();
    if (name.empty() && !largeFilesOnly) {
        mutateStorage([](StorageState& state) { state.searchResults.reset(); });
        return;
    }
    // No value stands for the whole index. Only the list of largest files is narrowed to the open
    // folder; searches by name are not given the scope.
    std::optional<std::string> scope;
    if (!storage_.crumbs.empty()) {
        scope = storage_.crumbs.back().path;
    }
    runThenApply(
        this,
        [index = storage_.index, rules = storage_.rules, name = std::move(name),
         scope = std::move(scope), largeFilesOnly]() -> Rows {
            std::vector<IndexedItem> found;
            // A failed search ends as an empty result, so results of an earlier query do not stay
            // up under the new one.
            try {
                if (name.empty()) {
                    found = index->largestFiles(scope, StorageLimits::largeFileMinBytes,
                                                StorageLimits::searchLimit);
                } else if (largeFilesOnly) {
                    found =
                        index->search(name, std::vector<ItemKind>{ItemKind::file},
                                      StorageLimits::largeFileMinBytes, StorageLimits::searchLimit);
                } else {
                    found = index->search(name, std::nullopt, 0, StorageLimits::searchLimit);
                }
            } catch (const std::exception&) {
            }
            if (!rules) {
                return std::nullopt;
            }
            return classify(*rules, std::move(found));
        },
        [this, ticket](Rows rows) {
            // Only the latest search may show its results. Opening a folder or the top level also
            // takes a ticket, so it discards a running search in the same way.
            if (rows && searches_.isCurrent(ticket)) {
                mutateStorage(
                    [&rows](StorageState& state) { state.searchResults = std::move(*rows); });
            }
        },
        warnOfFailedWork, storagePool_);
}

} // namespace orvane
