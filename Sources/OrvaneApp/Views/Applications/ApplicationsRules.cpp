/*
 * Works out what the Applications screen lists and adds up, from the ownership graph, the measured
 * sizes and the paths already dealt with. It keeps no state between calls. Installed applications
 * are filtered by asking the given predicate whether they exist, leftovers by pathIsGone. Sizes go
 * through one look-up that tells "not measured" from zero, and each caller picks its own fallback.
 * Data paths pass through expandHome before they are handed out for deletion or look-up.
 */
#include "OrvaneApp/Views/Applications/ApplicationsRules.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"

#include <QCollator>
#include <QString>
#include <algorithm>

namespace orvane {

namespace {

// None means not measured, which differs from a measured 0. Sums use 0 for it, while the installed
// list sorts it as -1.
std::optional<std::int64_t> sizeOf(const PathSizes& sizes, const std::string& path) {
    if (const auto found = sizes.find(path); found != sizes.end()) {
        return found->second;
    }
    return std::nullopt;
}

} // namespace

bool pathIsGone(std::string_view path, const std::set<std::string>& removed,
                const std::set<std::string>& compressed) {
    const std::string whole(path);
    // Compression is checked for the whole path only: a compressed "/a" does not hide "/a/b",
    // while a removed "/a" does.
    if (compressed.contains(whole) || removed.contains(whole)) {
        return true;
    }
    // Each cut at the last "/" gives the next folder up; a "/" in first place ends the walk,
    // so the root is never tried.
    std::string_view folder = path;
    // For "/a/b/c" this tries "/a/b", then "/a", and stops because the remaining slash is at 0. A
    // path without a slash skips the loop.
    for (auto slash = folder.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = folder.rfind('/')) {
        folder = folder.substr(0, slash);
        if (removed.contains(std::string(folder))) {
            return true;
        }
    }
    return false;
}

std::string expandHome(std::string_view shown, std::string_view home) {
    if (shown == "~") {
        return std::string(home);
    }
    // Dropping only the "~" keeps the slash: with the home "/home/u", "~/x" becomes "/home/u/x". A
    // form such as "~other/x" matches neither test and comes back unchanged.
    if (shown.starts_with("~/")) {
        return std::string(home) + std::string(shown.substr(1));
    }
    return std::string(shown);
}

std::optional<ApplicationsFigures>
applicationsFigures(const OwnershipGraph* graph, const PathSizes& sizes, const PathExists& exists,
                    const std::set<std::string>& removed, const std::set<std::string>& compressed) {
    // No graph gives none instead of zeros, which lets applicationsStatus say that reading is
    // still going on.
    if (!graph) {
        return std::nullopt;
    }
    ApplicationsFigures figures;
    for (const auto& app : graph->apps) {
        if (!app.isSystem && !app.noDisplay && exists(app.path)) {
            ++figures.apps;
            // An application without a measured size is still counted; it just adds no bytes.
            figures.appBytes += sizeOf(sizes, app.path).value_or(0);
        }
    }
    for (const auto& orphan : graph->orphans) {
        if (!pathIsGone(orphan.path, removed, compressed)) {
            ++figures.leftovers;
            figures.leftoverBytes += sizeOf(sizes, orphan.path).value_or(0);
        }
    }
    return figures;
}

std::optional<int> requestedTab(const std::optional<TabRequest>& request) {
    if (!request || request->section != AppSection::apps) {
        return std::nullopt;
    }
    return request->tab;
}

std::vector<InstalledApp> installedApps(const std::vector<InstalledApp>& apps,
                                        const std::string& query, bool showSystem,
                                        const PathSizes& sizes, const PathExists& exists) {
    // Lowercased once for the whole list. An empty query skips the text test below and so matches
    // all names.
    const std::string wanted = lowercased(query);
    std::vector<InstalledApp> shown;
    for (const auto& app : apps) {
        // An entry the menus do not show is no application of its own here either.
        if (app.noDisplay || !exists(app.path) || (app.isSystem && !showSystem)) {
            continue;
        }
        if (!wanted.empty() && lowercased(app.name).find(wanted) == std::string::npos &&
            lowercased(app.bundleID).find(wanted) == std::string::npos) {
            continue;
        }
        shown.push_back(app);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto key = [&sizes](const InstalledApp& app) {
        // -1 places an unmeasured application after one measured at 0 bytes.
        return sizeOf(sizes, app.path).value_or(-1);
    };
    // Sizes decide first and names only break ties: "b" with 50, "c" unmeasured and "a" with 50
    // come out as a, b, c. The sort must be stable so that equal names keep the order of the
    // graph.
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const InstalledApp& left, const InstalledApp& right) {
                         const auto leftKey = key(left);
                         const auto rightKey = key(right);
                         if (leftKey != rightKey) {
                             return leftKey > rightKey;
                         }
                         return collator.compare(QString::fromStdString(left.name),
                                                 QString::fromStdString(right.name)) < 0;
                     });
    return shown;
}

std::vector<std::string> dataToDeleteWith(const InstalledApp& app,
                                          const std::optional<AppDependencies>& deps,
                                          std::string_view home) {
    std::vector<std::string> data;
    // The answer may belong to another application than the one being deleted. Without the
    // identifier check, that other application's data would be put on the deletion list.
    if (!deps || !deps->app || deps->app->bundleID != app.bundleID) {
        return data;
    }
    for (const auto& item : deps->items) {
        // Both conditions are needed: a shared item is left out even at high confidence, and an
        // unshared one is left out at any lower confidence.
        if (!item.shared && item.confidence == Confidence::high) {
            data.push_back(expandHome(item.path, home));
        }
    }
    return data;
}

std::vector<std::string> dependencyPaths(const std::optional<AppDependencies>& deps,
                                         std::string_view home) {
    // Unlike dataToDeleteWith, this also gives shared and less certain items, so it is no list of
    // what may be deleted.
    std::vector<std::string> paths;
    if (deps) {
        for (const auto& item : deps->items) {
            paths.push_back(expandHome(item.path, home));
        }
    }
    return paths;
}

std::optional<AppSizeFacts> appSizeFacts(const InstalledApp& app,
                                         const std::optional<AppDependencies>& deps,
                                         const PathSizes& sizes) {
    std::optional<std::int64_t> appBytes = deps ? deps->bundleBytes : std::nullopt;
    // The measured size is used only when the answer has none; a bundle size of 0 in the answer
    // counts as known.
    if (!appBytes) {
        appBytes = sizeOf(sizes, app.path);
    }
    if (!appBytes) {
        return std::nullopt;
    }
    AppSizeFacts facts;
    facts.appBytes = std::max<std::int64_t>(*appBytes, 0);
    const std::int64_t attributed = deps ? std::max<std::int64_t>(deps->attributedBytes, 0) : 0;
    // With 100 bytes of application and 30 of data the result is 100, 30 and 130 together. With no
    // data it is 100, none and 100, so no zero data figure appears.
    if (attributed >= 1) {
        facts.dataBytes = attributed;
    }
    facts.together = facts.appBytes + attributed;
    return facts;
}

// Takes the list by value, so the caller's own order is not disturbed by the sort.
std::vector<AppDependencyItem> dataItemsBySize(std::vector<AppDependencyItem> items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& left, const auto& right) {
        return left.allocatedBytes.value_or(-1) > right.allocatedBytes.value_or(-1);
    });
    return items;
}

std::int64_t sharedBytes(const std::vector<AppDependencyItem>& items) {
    std::int64_t total = 0;
    for (const auto& item : items) {
        if (item.shared) {
            // A negative size counts as 0, so it cannot lower the total.
            total += std::max<std::int64_t>(item.allocatedBytes.value_or(0), 0);
        }
    }
    return total;
}

Leftovers visibleLeftovers(const OwnershipGraph* graph, const PathSizes& sizes,
                           const std::set<std::string>& removed,
                           const std::set<std::string>& compressed) {
    Leftovers leftovers;
    if (!graph) {
        return leftovers;
    }
    for (const auto& orphan : graph->orphans) {
        // The same test as in applicationsFigures, so for the same arguments the tab's total and
        // the status sentence agree.
        if (!pathIsGone(orphan.path, removed, compressed)) {
            leftovers.visible.push_back(orphan);
            leftovers.totalBytes += sizeOf(sizes, orphan.path).value_or(0);
        }
    }
    std::stable_sort(leftovers.visible.begin(), leftovers.visible.end(),
                     [&sizes](const OrphanCandidate& left, const OrphanCandidate& right) {
                         return sizeOf(sizes, left.path).value_or(0) >
                                sizeOf(sizes, right.path).value_or(0);
                     });
    return leftovers;
}

std::vector<std::optional<std::string>> leftoverSearchFields(const OrphanCandidate& orphan) {
    return {orphan.path, orphan.presumedBundleID, friendlyName(orphan.presumedBundleID)};
}

std::map<std::string, std::optional<std::string>>
modelReasons(const std::vector<CleanupProposal>& proposals) {
    std::map<std::string, std::optional<std::string>> reasons;
    for (const auto& proposal : proposals) {
        // try_emplace keeps the first entry of a path. A first proposal without a reason also
        // holds the place, so a later reason for that path is not used.
        reasons.try_emplace(proposal.path, proposal.modelReason);
    }
    return reasons;
}

} // namespace orvane
