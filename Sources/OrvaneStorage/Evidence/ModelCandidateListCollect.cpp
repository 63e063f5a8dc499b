/*
 * Gathers the entries from which model candidates are later chosen, one per path, by reading the
 * storage index through the planner. The sources run in a fixed order against one map, and that
 * order matters when two of them find the same path: some keep the earlier entry, others replace
 * it, and one only fills in its location. Apart from the large-file query nothing is dropped for
 * its size here; each entry instead carries the minimum that applies to it. The caller's set of
 * container paths is filled along the way.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Evidence/CandidateFolders.hpp"
#include "OrvaneStorage/Evidence/Internal/CandidateEntry.hpp"
#include "OrvaneStorage/Evidence/LMStudioLoadRecord.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"
#include "OrvaneStorage/Evidence/ModelStore.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <algorithm>

namespace orvane {

namespace {

// Lower-case names of folders that hold caches, logs or downloads of their application.
const std::set<std::string, std::less<>>& cacheLikeNames() {
    // Names are matched whole against a lower-cased folder name, so "GPUCache" is found and
    // "cache2" is not. An entry written here with a capital letter would never match.
    static const std::set<std::string, std::less<>> names = {
        "cache",
        "caches",
        "gpucache",
        "code cache",
        "cacheddata",
        "cachedextensions",
        "cachedextensionvsixs",
        "shadercache",
        "dawncache",
        "grshadercache",
        "service worker",
        "blob_storage",
        "crashpad",
        "crash reports",
        "crashes",
        "logs",
        "log",
        "tmp",
        "temp",
        "updates",
        "update",
        "downloads",
        "pending",
        "component_crx_cache",
        "extensions_crx_cache",
    };
    return names;
}

// The cast drops the fraction: 15,551,999 seconds give 179 days, one second more gives 180. A date
// after `now` gives zero or a negative count, which stays below any positive threshold.
double wholeDaysSince(Date date, Date now) {
    return static_cast<double>(static_cast<std::int64_t>(now.secondsSince(date) / 86400));
}

// Where a stale large file would be an application's data rather than the user's: the
// home's Library and the places here of the conventional application folders.
std::vector<std::string> applicationDataFolders(const std::string& home) {
    std::vector<std::string> folders = {PathUtil::join(home, "Library")};
    for (const auto& container : CandidateFolders::conventionContainers(home)) {
        // The home folder can be one of these containers. Keeping it would make the large-file
        // search, which covers only the home, skip each file it finds.
        if (container.path != home) {
            folders.push_back(container.path);
        }
    }
    return folders;
}

} // namespace

std::map<std::string, ModelCandidateList::Entry>
ModelCandidateList::collect(const ModelCandidateRequest& request,
                            std::set<std::string>& containers) const {
    const StorageIndex& index = planner_.index();
    const std::string& home = planner_.rules().home();
    std::map<std::string, Entry> entries;
    // Keeps the entry already stored under the path, so an earlier source wins and the new entry
    // is discarded.
    const auto add = [&](Entry entry) {
        // Copied before the entry is moved, because the key must not depend on a string inside the
        // moved object.
        const std::string path = entry.item.path;
        entries.emplace(path, std::move(entry));
    };
    // Replaces whatever is stored under the path, including the location, kind and minimum size an
    // earlier source gave it.
    const auto set = [&](Entry entry) {
        const std::string path = entry.item.path;
        entries.insert_or_assign(path, std::move(entry));
    };
    const auto listing = [&](const IndexedItem& folder, std::int64_t limit) {
        return index.children(folder.id, ItemSort::allocated, limit, 0);
    };

    // Rule candidates.
    for (IndexedItem& item : planner_.candidates()) {
        set(Entry{.item = std::move(item), .minSize = request.minSize});
    }

    // Conventional application folders.
    for (const auto& [path, label] : CandidateFolders::conventionContainers(home)) {
        // Tested before the path is recorded, so a conventional folder outside the home does not
        // enter `containers` from this loop.
        if (!PathUtil::isSameOrInside(path, home)) {
            continue;
        }
        // Recorded even when the index has no item for the path, unlike a model store, which must
        // first yield a model.
        containers.insert(path);
        const auto folder = index.item(path);
        if (!folder) {
            continue;
        }
        const bool isHome = path == home;
        for (IndexedItem& child : listing(*folder, bounds_.childrenPerFolder)) {
            // Directly in the home only dot-folders count; loose files and visible folders such as
            // Documents are passed over.
            if (isHome && (!child.name.starts_with(".") || (child.kind != ItemKind::directory &&
                                                            child.kind != ItemKind::package))) {
                continue;
            }
            // A rule candidate keeps its own entry and only gains the location label.
            if (const auto found = entries.find(child.path); found != entries.end()) {
                found->second.location = label;
            } else {
                // The child is copied, not moved, because its path and id are still needed below
                // to label and list its grandchildren.
                add(Entry{.item = child, .location = label, .minSize = request.minSize});
            }
            // Folders directly in the home are not searched a level deeper, and neither are
            // packages or files.
            if (isHome || child.kind != ItemKind::directory) {
                continue;
            }
            const std::string inside =
                "cache-like folder inside " + PathUtil::abbreviate(child.path, home);
            for (IndexedItem& grandchild : listing(child, bounds_.grandchildrenPerChild)) {
                if (grandchild.kind == ItemKind::directory &&
                    cacheLikeNames().contains(lowercased(grandchild.name))) {
                    add(Entry{.item = std::move(grandchild),
                              .location = inside,
                              .minSize = request.minSize});
                }
            }
        }
    }

    // System-wide data folders.
    for (const auto& [path, label] : CandidateFolders::systemDataContainers(planner_.rules())) {
        containers.insert(path);
        // Its files go as one System Data item, by the package manager's own command.
        const auto folder =
            path == SystemData::packageDownloads ? std::nullopt : index.item(path);
        if (!folder) {
            continue;
        }
        for (IndexedItem& child : listing(*folder, bounds_.childrenPerFolder)) {
            add(Entry{.item = std::move(child),
                      .location = label,
                      .kind = CandidateKind::systemData,
                      .minSize = request.minSize});
        }
    }

    // The user's own data sets.
    for (const auto& container : CandidateFolders::userDataContainers(home)) {
        // These entries replace earlier ones, so a path that is also a rule candidate ends up as
        // user data with the container's own minimum size.
        containers.insert(container.path);
        const auto folder = index.item(container.path);
        if (!folder) {
            continue;
        }
        for (IndexedItem& child : listing(*folder, bounds_.childrenPerFolder)) {
            set(Entry{.item = std::move(child),
                      .location = container.label,
                      .kind = CandidateKind::userData,
                      .minSize = container.minSize});
        }
    }

    // Large files nobody changed for a long time.
    const std::vector<std::string> applicationData = applicationDataFolders(home);
    // The limit applies before the checks below, so files skipped there still use up places among
    // those read.
    for (IndexedItem& file : index.largestFiles(home, request.largeFileSize, bounds_.largeFiles)) {
        if (entries.contains(file.path) ||
            std::any_of(applicationData.begin(), applicationData.end(),
                        [&](const std::string& folder) {
                            return PathUtil::isSameOrInside(file.path, folder);
                        })) {
            continue;
        }
        if (wholeDaysSince(file.modified, request.now) >= request.staleDays) {
            add(Entry{.item = std::move(file),
                      .location = "large file not modified for a long time",
                      .kind = CandidateKind::userData,
                      .minSize = request.largeFileSize});
        }
    }

    // Downloaded models.
    const LMStudioLoadRecord loads = LMStudioLoadRecord::read(home);
    for (const ModelStore& store : ModelStore::all(home)) {
        const auto folder = index.item(store.path);
        if (!folder || !isContainer(folder->kind)) {
            continue;
        }
        // Walks down one level per pass. With a depth of 2, the first pass keeps only containers,
        // since they must be opened next, and the second keeps files as well. Names starting with
        // a dot are dropped at both levels.
        std::vector<IndexedItem> level{*folder};
        for (int depth = 1; depth <= store.depth; ++depth) {
            std::vector<IndexedItem> next;
            for (const IndexedItem& parent : level) {
                for (IndexedItem& child : listing(parent, bounds_.modelStoreChildren)) {
                    if (child.name.starts_with(".") ||
                        (depth < store.depth && !isContainer(child.kind))) {
                        continue;
                    }
                    next.push_back(std::move(child));
                }
            }
            level = std::move(next);
        }
        // Without a model at the full depth, the store is not recorded as a container.
        if (level.empty()) {
            continue;
        }
        containers.insert(store.path);
        for (IndexedItem& model : level) {
            // Read before `model` is moved into the entry, which would leave its name unspecified.
            std::string title = ModelStore::title(model.name, store.app);
            Entry entry{
                .item = std::move(model), .minSize = request.minSize, .title = std::move(title)};
            // A listed model without a recorded load gets an empty date; for other models the
            // field is left as constructed.
            if (store.app == "LM Studio" && loads.listed.contains(entry.item.path)) {
                const auto loaded = loads.loaded.find(entry.item.path);
                entry.lastLoaded = loaded == loads.loaded.end() ? std::optional<Date>()
                                                                : std::optional(loaded->second);
            }
            set(std::move(entry));
        }
    }

    // Installed applications.
    if (request.graph != nullptr) {
        for (const InstalledApp& app : request.graph->apps) {
            // The identifier is lower-cased first, so the prefix test ignores letter case.
            if (app.isSystem || lowercased(app.bundleID).starts_with("com.apple.")) {
                continue;
            }
            auto item = index.item(app.path);
            if (!item) {
                continue;
            }
            // Applications have a fixed minimum of 20 × 1,048,576 bytes, whatever
            // `request.minSize` says.
            add(Entry{.item = std::move(*item),
                      .location = "installed application",
                      .kind = CandidateKind::application,
                      .minSize = 20971520});
        }
    }
    return entries;
}

} // namespace orvane
