// The storage browser and the index search of the Disk screen: index rows, folder by
// folder or found by name, each with what the rules say of its path.

#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Index/IndexSearchQuery.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace orvane {

namespace {

// A package counts as a folder here, so the browser can open it and the rules judge it as a
// directory.
bool isFolder(const IndexedItem& item) {
    return item.kind == ItemKind::directory || item.kind == ItemKind::package;
}

// The rows of `items`, in their order. The rule engine is immutable, so any thread may ask.
std::vector<BrowseRow> classify(const RuleEngine& rules, std::vector<IndexedItem> items) {
    std::vector<BrowseRow> rows;
    rows.reserve(items.size());
    for (auto& item : items) {
        // Classified before the item is moved into its row, since the move may leave its path
        // empty.
        auto classification = rules.classify(item.path, isFolder(item));
        rows.push_back(BrowseRow{std::move(item), std::move(classification)});
    }
    return rows;
}

using Rows = std::optional<std::vector<BrowseRow>>;

} // namespace

// The crumbs and the search results go at once on the calling thread, while the rows follow when
// the work ends. The rows come from the roots held in `roots_`, not from a new read of the index.
void IndexModel::browseRoot() {
    searches_.begin(); // a search still under way ends with the one shown
    setCrumbs({});
    setSearchResults(std::nullopt);
    if (!rules_) {
        return;
    }
    // Folder loads draw from this same counter, so the load begun last wins: roots still being
    // classified when a folder's load begins are dropped on arrival.
    const auto ticket = browseLoads_.begin();
    runThenApply(
        this, [rules = rules_, roots = roots_] { return classify(*rules, roots); },
        [this, ticket](std::vector<BrowseRow> rows) {
            if (browseLoads_.isCurrent(ticket)) {
                setRows(rows);
            }
        },
        warnOfFailedWork, pool_);
}

// Opening a folder already among the crumbs cuts the trail back to it, and any other folder
// extends it. With crumbs A, B, C, browsing A leaves A, while browsing D gives A, B, C, D. The
// match is by id.
void IndexModel::browse(const IndexedItem& into) {
    if (!isFolder(into)) {
        return;
    }
    // Taken before the results are cleared, so a search still running cannot bring its results
    // back over the opened folder.
    searches_.begin();
    setSearchResults(std::nullopt);
    auto crumbs = crumbs_;
    const auto found = std::find_if(crumbs.begin(), crumbs.end(),
                                    [&into](const auto& crumb) { return crumb.id == into.id; });
    if (found != crumbs.end()) {
        crumbs.erase(std::next(found), crumbs.end());
    } else {
        crumbs.push_back(into);
    }
    setCrumbs(crumbs);
    if (index_) {
        reloadChildren(into);
    }
}

void IndexModel::browseUp() {
    if (crumbs_.empty()) {
        return;
    }
    mutateCrumbs([](std::vector<IndexedItem>& crumbs) { crumbs.pop_back(); });
    reloadOpenFolder();
}

// At the top this classifies `roots_` again, so a refresh has to hand over its new roots through
// `rootsRead` before calling it.
void IndexModel::reloadOpenFolder() {
    if (crumbs_.empty()) {
        browseRoot();
    } else if (index_) {
        reloadChildren(crumbs_.back());
    }
}

void IndexModel::reloadChildren(const IndexedItem& folder) {
    if (!index_) {
        return;
    }
    // The ticket alone does not cover crumbs that `forgetScans` empties, as that begins no new
    // load; hence the callback also compares the last crumb's id.
    const auto ticket = browseLoads_.begin();
    runThenApply(
        this,
        [index = index_, rules = rules_, id = folder.id]() -> Rows {
            std::vector<IndexedItem> children;
            try {
                // A read that throws leaves `children` empty, and the folder then shows no rows.
                // Only missing rules give nullopt, which keeps the rows already shown.
                children =
                    index->children(id, ItemSort::allocated, StorageLimits::folderChildLimit, 0);
            } catch (const std::exception&) {
            }
            if (!rules) {
                return std::nullopt;
            }
            return classify(*rules, std::move(children));
        },
        [this, ticket, id = folder.id](Rows rows) {
            // Rows of a folder the user has left, or of an older load, are dropped.
            if (!rows || !browseLoads_.isCurrent(ticket) || crumbs_.empty() ||
                crumbs_.back().id != id) {
                return;
            }
            setRows(*rows);
        },
        warnOfFailedWork, pool_);
}

void IndexModel::searchIndex(const std::string& query, bool largeFilesOnly) {
    if (!index_) {
        return;
    }
    std::string name = trimmedSearchQuery(query);
    // Begun before the test for an empty query, so clearing the search field also discards a
    // search still under way.
    const auto ticket = searches_.begin();
    if (name.empty() && !largeFilesOnly) {
        setSearchResults(std::nullopt);
        return;
    }
    // The open folder narrows only the listing of large files without a name; a search by name
    // does not use it.
    std::optional<std::string> scope;
    if (!crumbs_.empty()) {
        scope = crumbs_.back().path;
    }
    runThenApply(
        this,
        [index = index_, rules = rules_, name = std::move(name), scope = std::move(scope),
         largeFilesOnly]() -> Rows {
            std::vector<IndexedItem> found;
            try {
                // An empty name gets here only with `largeFilesOnly`, and lists the largest files.
                // "log" with the flag finds files by name from `largeFileMinBytes` up; "log"
                // without it passes no kinds and a minimum of 0.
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
            // A search that failed or found nothing arrives as an empty list and is shown as such;
            // nullopt in `searchResults` would mean that no search is open.
            if (rows && searches_.isCurrent(ticket)) {
                setSearchResults(rows);
            }
        },
        warnOfFailedWork, pool_);
}

} // namespace orvane
